#!/usr/bin/env bash
# Measures the transport rollover of an mms:// address against a server that speaks only MMS
# over HTTP: VLC's mmsh output in its default configuration broadcasts an ASF clip that ffmpeg
# makes (SECONDS, default 10), and bench_download records it once as mms:// with the default
# transport order (MMS over TCP, RTSP, HTTP) and once as mmsh:// (HTTP alone); each run prints
# bench_download's figures, first_data being the time from the start to the first recorded byte.
# VLC refuses to run as root: as root it runs as the user "nobody".
#   bench/run_wms_rollover_bench.sh [build/bin/bench_download] [SECONDS]
source "$(dirname "$0")/lib.sh"
bench="${1:-$(dirname "$0")/../build/bin/bench_download}"
seconds="${2:-10}"
need cvlc >/dev/null
chmod 755 "$work"
make_clip "$work/clip.asf" "$seconds" "testsrc2=size=320x240:rate=25" -c:v wmv2 -q:v 9 -c:a wmav2 -b:a 64k -f asf
chmod 644 "$work/clip.asf"
for scheme in mms mmsh; do
  port="$(free_port)"
  vlc=(cvlc)
  [ "$(id -u)" = 0 ] && vlc=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$work" cvlc)
  # VLC listens before its broadcast has a header, and turns away a client that comes before it:
  # its debug messages tell when the muxer has made the header.
  start_server "$work/vlc.log" "${vlc[@]}" -vv -I dummy --no-video-title-show "$work/clip.asf" --play-and-exit \
    --sout "#std{access=mmsh,mux=asfh,dst=127.0.0.1:$port/}"
  wait_for_line "$server_pid" "$work/vlc.log" 'Asf muxer creating header' VLC
  echo "== $scheme://127.0.0.1:$port/ (default transport order)"
  "$bench" "$scheme://127.0.0.1:$port/" "$work/save-$scheme" 1 2>/dev/null | grep -E '^(wall|first_data|bytes|final_state):' || true
  stop_server "$server_pid"
done
