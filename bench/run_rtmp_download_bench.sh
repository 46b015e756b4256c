#!/usr/bin/env bash
# Measures bench_download with an rtmp:// address against nginx's RTMP module on loopback, side
# by side with rtmpdump in the same run: starts nginx with a configuration of its own in a
# temporary folder on a free port, has ffmpeg make a clip of SECONDS (default 60) seconds of
# 720p video at a high bit rate, and records it once through the outside RTMP libraries and once
# with rtmpdump, RUNS times (default 3), then prints the medians of the figures. nginx is ended by
# its process id at the end.
#   bench/run_rtmp_download_bench.sh [build/bin/bench_download] [SECONDS] [RUNS]
source "$(dirname "$0")/lib.sh"
bench="${1:-$(dirname "$0")/../build/bin/bench_download}"
seconds="${2:-60}"
runs="${3:-3}"
need nginx >/dev/null
module=/usr/lib/nginx/modules/ngx_rtmp_module.so
[ -r "$module" ] || { echo "nginx's RTMP module is missing (scripts/install-deps.sh installs it)"; exit 1; }
mkdir -p "$work/vod" "$work/save"
make_clip "$work/vod/clip.flv" "$seconds" "testsrc2=size=1280x720:rate=30" \
  -c:v libx264 -preset ultrafast -b:v 12M -g 30 -c:a aac -flvflags add_keyframe_index
echo "clip: $(stat -c %s "$work/vod/clip.flv") bytes, $seconds s"
port="$(free_port)"
start_nginx "load_module $module;
events { worker_connections 64; }
rtmp { server { listen 127.0.0.1:$port; application vod { play $work/vod; } } }"
fetch() {
  local status=0
  "$bench" "rtmp://127.0.0.1:$port/vod<playpath>clip.flv" "$work/save/run" 1 || status=$?
  rm -rf "$work/save/run"
  return "$status"
}
echo "== rtmp, ${seconds} s clip"
median_of_runs "$runs" fetch
