#!/usr/bin/env bash
# Measures bench_download against the tests' loopback Windows Media server over each of its
# transports, mmsh:// (MMS over HTTP), mms:// over MMS over TCP and rtsp:// (RTSP with the Windows
# Media extensions), side by side with ffmpeg's client of the same transport (-c copy; its MMS-
# over-TCP client for the stream's length, as it reads on after the end) in the same run: ffmpeg
# makes an ASF file of SECONDS (default 75) seconds at about 27 Mbit/s (about 250 MiB), the
# server serves it unpaced and then paced at PACE (default 3) times the stream's rate per
# connection, and each setting is fetched with 1 and 4 connections, RUNS times (default 5)
# unpaced and PACED_RUNS times (default 3, 0 for none) paced, and the medians of each setting's
# figures follow its runs. The server is ended by closing its input.
#   bench/run_wms_download_bench.sh [build/bin/bench_download] [SECONDS] [PACE] [RUNS] [PACED_RUNS]
source "$(dirname "$0")/lib.sh"
bench="${1:-$(dirname "$0")/../build/bin/bench_download}"
seconds="${2:-75}"
pace="${3:-3}"
runs="${4:-5}"
paced_runs="${5:-3}"
server="$(dirname "$bench")/bench_wms_server"
[ -x "$server" ] || { echo "bench_wms_server is missing beside $bench (built with the tests)"; exit 1; }
make_clip "$work/clip.asf" "$seconds" "testsrc2=size=640x480:rate=25,noise=alls=40:allf=t" \
  -c:v wmv2 -q:v 9 -c:a wmav2 -b:a 64k -packet_size 8000 -f asf
size="$(stat -c %s "$work/clip.asf")"
echo "clip: $size bytes, $seconds s"
sync
fetch() {  # fetch URL CONNECTIONS TRANSPORTS
  local status=0
  "$bench" "$1" "$work/save$2" "$2" "$3" || status=$?
  rm -rf "$work/save$2"
  return "$status"
}
run() {  # run RATE RUNS: one server paced at RATE bytes per second per connection (0 unpaced)
  mkfifo "$work/in"
  start_server --input "$work/in" "$work/server.out" "$server" "$work/clip.asf" "$1"
  exec 4>"$work/in"
  rm -f "$work/in"
  wait_for_line "$server_pid" "$work/server.out" '^port: ' "the Windows Media server"
  local port
  port="$(sed -n 's/^port: //p' "$work/server.out")"
  # scheme and Windows Media transport (1 MMS over HTTP, 2 MMS over TCP, 3 RTSP)
  for way in mmsh:1 mms:2 rtsp:3; do
    for n in 1 4; do
      echo "== ${way%%:*} (transport ${way##*:}), rate ${1} B/s per connection, $n connection(s)"
      median_of_runs "$2" fetch "${way%%:*}://127.0.0.1:$port/clip.asf" "$n" "${way##*:}"
    done
  done
  exec 4>&-
  wait_server "$server_pid"
}
run 0 "$runs"
[ "$paced_runs" = 0 ] || run $(( size * pace / seconds )) "$paced_runs"
