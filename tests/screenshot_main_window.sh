#!/usr/bin/env bash
# Takes a screenshot of the real main program under Xvfb so that reviewers can look at the main
# window. Builds the Release configuration into build/ first (as ./run does), then starts
# build/bin/Strevant on a private X display with private settings and runtime folders, waits
# until its main window has been shown, grabs the screen with ffmpeg and ends the program.
#
#   tests/screenshot_main_window.sh [output.png]     (default: build/screenshots/main_window.png)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
out=${1:-build/screenshots/main_window.png}
mkdir -p "$(dirname "$out")"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTREVANT_TESTS=OFF >/dev/null
cmake --build build --target Strevant --parallel "$(nproc)" >/dev/null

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
for n in $(seq 91 160); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }

Xvfb ":$display" -screen 0 1024x640x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$display" ] || { echo "Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }

mkdir -p "$tmp/run" "$tmp/config" "$tmp/home"
chmod 700 "$tmp/run"
# The show handler's library loading is its last step that writes to the error stream: once
# the first such line is there, the main window is up.
DISPLAY=":$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/config" \
  HOME="$tmp/home" ./build/bin/Strevant >"$tmp/program.log" 2>&1 &
prog_pid=$!
for _ in $(seq 100); do grep -q "Strevant: library" "$tmp/program.log" && break; sleep 0.1; done
grep -q "Strevant: library" "$tmp/program.log" || { echo "the main window did not come up" >&2; cat "$tmp/program.log" >&2; exit 1; }
sleep 1  # let the window paint

ffmpeg -loglevel error -y -f x11grab -video_size 1024x640 -i ":$display" -frames:v 1 "$out"
echo "screenshot: $out"
