#!/usr/bin/env bash
# Measures bench_download against the tests' loopback Windows Media server over each of its
# transports, mmsh:// (MMS over HTTP), mms:// over MMS over TCP and rtsp:// (RTSP with the Windows
# Media extensions), side by side with ffmpeg's client of the same transport (-c copy; its MMS-
# over-TCP client for the stream's length, as it reads on after the end) in the same run: ffmpeg
# makes an ASF file of SECONDS (default 75) seconds at about 27 Mbit/s (about 250 MiB), the
# server serves it unpaced and then paced at PACE (default 3) times the stream's rate per
# connection, and each setting is fetched with 1 and 4 connections. The server is ended by
# closing its input.
#   bench/run_wms_download_bench.sh [build/bin/bench_download] [SECONDS] [PACE]
set -euo pipefail
bench="${1:-$(dirname "$0")/../build/bin/bench_download}"
seconds="${2:-75}"
pace="${3:-3}"
server="$(dirname "$bench")/bench_wms_server"
[ -x "$server" ] || { echo "bench_wms_server is missing beside $bench (built with the tests)"; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing"; exit 1; }
work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then exec 4>&- 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=640x480:rate=25,noise=alls=40:allf=t" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100" -t "$seconds" \
  -c:v wmv2 -q:v 9 -c:a wmav2 -b:a 64k -packet_size 8000 -f asf "$work/clip.asf"
size="$(stat -c %s "$work/clip.asf")"
echo "clip: $size bytes, $seconds s"
sync
run() {  # run RATE: one server paced at RATE bytes per second per connection (0 unpaced)
  mkfifo "$work/in"
  "$server" "$work/clip.asf" "$1" < "$work/in" > "$work/server.out" &
  server_pid=$!
  exec 4>"$work/in"
  rm -f "$work/in"
  for _ in $(seq 200); do grep -q '^port:' "$work/server.out" 2>/dev/null && break; sleep 0.05; done
  local port
  port="$(sed -n 's/^port: //p' "$work/server.out")"
  # scheme and Windows Media transport (1 MMS over HTTP, 2 MMS over TCP, 3 RTSP)
  for way in mmsh:1 mms:2 rtsp:3; do
    for n in 1 4; do
      echo "== ${way%%:*} (transport ${way##*:}), rate ${1} B/s per connection, $n connection(s)"
      "$bench" "${way%%:*}://127.0.0.1:$port/clip.asf" "$work/save$n" "$n" "${way##*:}" || true
      rm -rf "$work/save$n"
      sync
    done
  done
  exec 4>&-
  wait "$server_pid" || true
  server_pid=""
}
run 0
run $(( size * pace / seconds ))
