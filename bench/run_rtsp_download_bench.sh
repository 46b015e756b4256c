#!/usr/bin/env bash
# Measures bench_download with an rtsp:// address against the loopback Real RTSP server (the
# tests' fixture as a program), which paces each connection to RATE bytes per second: ffmpeg
# makes a RealMedia clip of SECONDS (default 240) seconds, and the clip is fetched over 1 and
# over 4 connections. The server is ended by its process id at the end. Needs a build with both
# -DSTREVANT_TESTS=ON and -DSTREVANT_BENCH=ON (the server links the test fixtures).
#   bench/run_rtsp_download_bench.sh [BUILD_DIR] [SECONDS] [RATE]
set -euo pipefail
build="${1:-$(dirname "$0")/../build}"
seconds="${2:-240}"
rate="${3:-400000}"
bench="$build/bin/bench_download"
server="$build/bin/real_rtsp_server"
[ -x "$bench" ] && [ -x "$server" ] || { echo "build bench_download and real_rtsp_server first"; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing"; exit 1; }
work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc=size=352x288:rate=15" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100" -t "$seconds" -map 1:a -map 0:v \
  -c:v rv10 -b:v 400k -c:a ac3 -b:a 64k -f rm "$work/clip.rm"
echo "clip: $(stat -c %s "$work/clip.rm") bytes, $seconds s; each connection paced to $rate bytes/s"
mkfifo "$work/url"
"$server" "$work/clip.rm" "$rate" 600 > "$work/url" &
server_pid=$!
read -r -t 20 _ url < "$work/url"
for c in 1 4; do
  echo "--- $c connection(s)"
  "$bench" "$url" "$work/save$c" "$c" | grep -E "^(wall|bytes|speed|cpu|peak_memory|final_state|ffprobe)"
done
