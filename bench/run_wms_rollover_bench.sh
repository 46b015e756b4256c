#!/usr/bin/env bash
# Measures the transport rollover of an mms:// address against a server that speaks only MMS
# over HTTP: VLC's mmsh output in its default configuration broadcasts an ASF clip that ffmpeg
# makes (SECONDS, default 10), and bench_download records it once as mms:// with the default
# transport order (MMS over TCP, RTSP, HTTP) and once as mmsh:// (HTTP alone); each run prints
# bench_download's figures, first_data being the time from the start to the first recorded byte.
# VLC refuses to run as root: as root it runs as the user "nobody".
#   bench/run_wms_rollover_bench.sh [build/bin/bench_download] [SECONDS]
set -euo pipefail
bench="${1:-$(dirname "$0")/../build/bin/bench_download}"
seconds="${2:-10}"
command -v cvlc >/dev/null || { echo "cvlc is missing"; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing"; exit 1; }
work="$(mktemp -d)"
chmod 755 "$work"
vlc_pid=""
cleanup() {
  if [ -n "$vlc_pid" ]; then kill "$vlc_pid" 2>/dev/null || true; wait "$vlc_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=320x240:rate=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100" -t "$seconds" \
  -c:v wmv2 -q:v 9 -c:a wmav2 -b:a 64k -f asf "$work/clip.asf"
chmod 644 "$work/clip.asf"
port=18765
for scheme in mms mmsh; do
  vlc=(cvlc)
  [ "$(id -u)" = 0 ] && vlc=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$work" cvlc)
  "${vlc[@]}" -q -I dummy --no-video-title-show "$work/clip.asf" --play-and-exit \
    --sout "#std{access=mmsh,mux=asfh,dst=127.0.0.1:$port/}" >/dev/null 2>&1 &
  vlc_pid=$!
  for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done
  # VLC listens before its broadcast has a header: a client that comes at once is turned away.
  sleep 2
  echo "== $scheme://127.0.0.1:$port/ (default transport order)"
  "$bench" "$scheme://127.0.0.1:$port/" "$work/save-$scheme" 1 2>/dev/null | grep -E '^(wall|first_data|bytes|final_state):' || true
  kill "$vlc_pid" 2>/dev/null || true
  wait "$vlc_pid" 2>/dev/null || true
  vlc_pid=""
  port=$((port + 1))
done
