#!/usr/bin/env bash
# Measures bench_download with an rtsp:// address against the loopback Real RTSP server (the
# tests' fixture as a program), which paces each connection to RATE bytes per second: ffmpeg
# makes a RealMedia clip of SECONDS (default 240) seconds, and the clip is fetched over 1 and
# over 4 connections, RUNS times each (default 3), with the medians of the figures after each
# setting's runs. The server is ended by its process id at the end. Needs a build with both
# -DSTREVANT_TESTS=ON and -DSTREVANT_BENCH=ON (the server links the test fixtures).
#   bench/run_rtsp_download_bench.sh [BUILD_DIR] [SECONDS] [RATE] [RUNS]
source "$(dirname "$0")/lib.sh"
build="${1:-$bench_source/build}"
seconds="${2:-240}"
rate="${3:-400000}"
runs="${4:-3}"
bench="$build/bin/bench_download"
server="$build/bin/real_rtsp_server"
[ -x "$bench" ] && [ -x "$server" ] || { echo "build bench_download and real_rtsp_server first"; exit 1; }
make_clip "$work/clip.rm" "$seconds" "testsrc=size=352x288:rate=15" \
  -map 1:a -map 0:v -c:v rv10 -b:v 400k -c:a ac3 -b:a 64k -f rm
echo "clip: $(stat -c %s "$work/clip.rm") bytes, $seconds s; each connection paced to $rate bytes/s"
start_server "$work/server.out" "$server" "$work/clip.rm" "$rate" 600
wait_for_line "$server_pid" "$work/server.out" '^url: ' "the Real RTSP server"
url="$(sed -n 's/^url: //p' "$work/server.out")"
fetch() {  # fetch CONNECTIONS
  local status=0
  "$bench" "$url" "$work/save$1" "$1" || status=$?
  rm -rf "$work/save$1"
  return "$status"
}
for c in 1 4; do
  echo "--- $c connection(s)"
  median_of_runs "$runs" fetch "$c" | grep -E "^(-- run|run |(median_)?(wall|bytes|speed|cpu|peak_memory|final_state|ffprobe))"
done
