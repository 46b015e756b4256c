#!/usr/bin/env bash
# Measures bench_download with an rtsp:// address of an MP4 file, which the program records as a
# QuickTime presentation and builds into its movie, against GStreamer's RTSP server in its default
# configuration (the tests' tests/support/gst_rtsp_server.py), beside ffmpeg's RTSP client over TCP
# ("-c copy"). ffmpeg makes a 1280x720 H.264/AAC clip of SECONDS (default 30) seconds; the server
# sends it in real time, so the wall times follow the clip's length and the CPU times compare the
# clients; RUNS (default 3) recordings are made, and the medians of their figures follow. The
# server is ended by its process id at the end.
#   bench/run_quicktime_download_bench.sh [BUILD_DIR] [SECONDS] [RUNS]
source "$(dirname "$0")/lib.sh"
build="$(cd "${1:-$bench_source/build}" && pwd)"
seconds="${2:-30}"
runs="${3:-3}"
bench="$build/bin/bench_download"
[ -x "$bench" ] || { echo "build bench_download first"; exit 1; }
make_clip "$work/clip.mp4" "$seconds" "testsrc2=size=1280x720:rate=30" \
  -c:v libx264 -preset veryfast -bf 0 -pix_fmt yuv420p -c:a aac -ac 2
echo "clip: $(stat -c %s "$work/clip.mp4") bytes, $seconds s"
port="$(free_port)"
# The server says "ready" once it listens, then a line per request it receives.
start_server "$work/server.out" /usr/bin/python3 "$bench_source/tests/support/gst_rtsp_server.py" \
  "$work/clip.mp4" "$port" rtph264pay rtpmp4gpay
wait_for_line "$server_pid" "$work/server.out" '^ready$' "GStreamer's RTSP server"
cd "$work"
fetch() {
  local status=0
  "$bench" "rtsp://127.0.0.1:$port/clip.mp4" save 1 || status=$?
  rm -rf save
  return "$status"
}
median_of_runs "$runs" fetch | grep -E "^(-- run|run |(median_)?(wall|bytes|cpu|peak_memory|final_state|ffmpeg_))"
