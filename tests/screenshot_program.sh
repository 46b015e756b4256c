# Shared by the screenshot scripts (sourced, not run): builds the Release configuration into
# build/ (as ./run does), starts build/bin/$program on a private X display with private settings
# and runtime folders, waits until window_up (a function of the calling script, given the log
# file) says the window is there, grabs the screen with ffmpeg into $out and ends the program.
# The caller sets program, out and first_display (where its search for a free display starts,
# so that two scripts running at once do not meet).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
./scripts/install-deps.sh
mkdir -p "$(dirname "$out")"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTREVANT_TESTS=OFF >/dev/null
cmake --build build --target "$program" --parallel "$(nproc)" >/dev/null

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
for n in $(seq "$first_display" $((first_display + 69))); do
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
  HOME="$tmp/home" "./build/bin/$program" >"$tmp/program.log" 2>&1 &
prog_pid=$!
shown=
for _ in $(seq 100); do
  if window_up "$tmp/program.log"; then shown=1; break; fi
  sleep 0.1
done
[ -n "$shown" ] || { echo "the $program window did not come up" >&2; cat "$tmp/program.log" >&2; exit 1; }
sleep 1  # let the window paint

ffmpeg -loglevel error -y -f x11grab -video_size 1024x640 -i ":$display" -frames:v 1 "$out"
echo "screenshot: $out"
