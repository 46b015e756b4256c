#!/usr/bin/env bash
# Measures bench_download with an rtsp:// address of an MP4 file, which the program records as a
# QuickTime presentation and builds into its movie, against GStreamer's RTSP server in its default
# configuration (the tests' tests/support/gst_rtsp_server.py), beside ffmpeg's RTSP client over TCP
# ("-c copy"). ffmpeg makes a 1280x720 H.264/AAC clip of SECONDS (default 30) seconds; the server
# sends it in real time, so the wall times follow the clip's length and the CPU times compare the
# clients. The server is ended by its process id at the end.
#   bench/run_quicktime_download_bench.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
seconds="${2:-30}"
bench="$build/bin/bench_download"
[ -x "$bench" ] || { echo "build bench_download first"; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing"; exit 1; }
work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=30" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100" -t "$seconds" -c:v libx264 -preset veryfast -bf 0 \
  -pix_fmt yuv420p -c:a aac -ac 2 "$work/clip.mp4"
echo "clip: $(stat -c %s "$work/clip.mp4") bytes, $seconds s"
port="$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
mkfifo "$work/ready"
/usr/bin/python3 "$here/../tests/support/gst_rtsp_server.py" "$work/clip.mp4" "$port" rtph264pay rtpmp4gpay > "$work/ready" &
server_pid=$!
# The server's lines stay readable for its whole run (one per request it receives).
exec 3< "$work/ready"
read -r -t 20 _ <&3
cd "$work"
"$bench" "rtsp://127.0.0.1:$port/clip.mp4" save 1 | grep -E "^(wall|bytes|cpu|peak_memory|final_state|ffmpeg_)"
