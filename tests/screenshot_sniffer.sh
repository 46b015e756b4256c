#!/usr/bin/env bash
# Takes a screenshot of the real sniffer program StrevantOnline under Xvfb so that reviewers can
# look at its skinned main dialog. Builds the Release configuration into build/ first, starts
# build/bin/StrevantOnline on a private X display with private settings and runtime folders,
# waits until its window is mapped, grabs the screen with ffmpeg and ends the program.
#
#   tests/screenshot_sniffer.sh [output.png]     (default: build/screenshots/sniffer.png)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
out=${1:-build/screenshots/sniffer.png}
mkdir -p "$(dirname "$out")"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTREVANT_TESTS=OFF >/dev/null
cmake --build build --target StrevantOnline --parallel "$(nproc)" >/dev/null

tmp=$(mktemp -d)
xvfb_pid=
prog_pid=
cleanup() {
  [ -n "$prog_pid" ] && kill "$prog_pid" 2>/dev/null && wait "$prog_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# A display number nobody uses.
display=
for n in $(seq 161 230); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }

Xvfb ":$display" -screen 0 1024x640x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$display" ] || { echo "Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }

mkdir -p "$tmp/run" "$tmp/config" "$tmp/home"
chmod 700 "$tmp/run"
DISPLAY=":$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/config" \
  HOME="$tmp/home" ./build/bin/StrevantOnline >"$tmp/program.log" 2>&1 &
prog_pid=$!
# The dialog's window carries the title "Strevant" once it is mapped.
shown=
for _ in $(seq 100); do
  if DISPLAY=":$display" xwininfo -root -tree 2>/dev/null | grep -q '"Strevant"'; then shown=1; break; fi
  sleep 0.1
done
[ -n "$shown" ] || { echo "the sniffer window did not come up" >&2; cat "$tmp/program.log" >&2; exit 1; }
sleep 1  # let the window paint

ffmpeg -loglevel error -y -f x11grab -video_size 1024x640 -i ":$display" -frames:v 1 "$out"
echo "screenshot: $out"
