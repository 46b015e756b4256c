#!/usr/bin/env bash
# Measures bench_download with an rtmp:// address against nginx's RTMP module on loopback, side
# by side with rtmpdump in the same run: starts nginx with a configuration of its own in a
# temporary folder on a free port, has ffmpeg make a clip of SECONDS (default 60) seconds of
# 720p video at a high bit rate, and records it once through the outside RTMP libraries and once
# with rtmpdump, twice. nginx is ended by its process id at the end.
#   bench/run_rtmp_download_bench.sh [build/bin/bench_download] [SECONDS]
set -euo pipefail
bench="${1:-$(dirname "$0")/../build/bin/bench_download}"
seconds="${2:-60}"
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
module=/usr/lib/nginx/modules/ngx_rtmp_module.so
[ -x "$nginx_bin" ] && [ -r "$module" ] || { echo "nginx or its RTMP module is missing (scripts/install-deps.sh installs them)"; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing"; exit 1; }
work="$(mktemp -d)"
nginx_pid=""
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/vod" "$work/save"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=30" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100" -t "$seconds" \
  -c:v libx264 -preset ultrafast -b:v 12M -g 30 -c:a aac -flvflags add_keyframe_index "$work/vod/clip.flv"
echo "clip: $(stat -c %s "$work/vod/clip.flv") bytes, $seconds s"
port="$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
cat > "$work/nginx.conf" <<CONF
load_module $module;
daemon off; master_process off; worker_processes 1;
pid $work/nginx.pid; error_log $work/error.log warn;
events { worker_connections 64; }
rtmp { server { listen 127.0.0.1:$port; application vod { play $work/vod; } } }
CONF
"$nginx_bin" -p "$work/" -c "$work/nginx.conf" -e "$work/error.log" &
nginx_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.05
done
# Dirty pages of the clip (and of an earlier run's files) would slow whichever client writes first.
sync
for run in 1 2; do
  echo "== rtmp, ${seconds} s clip, run $run"
  "$bench" "rtmp://127.0.0.1:$port/vod<playpath>clip.flv" "$work/save/run$run" 1
  rm -rf "$work/save/run$run"
  sync
done
