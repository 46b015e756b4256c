#!/usr/bin/env bash
# Measures bench_download against nginx on loopback: starts nginx with a configuration of its own
# in a temporary folder on a free port, makes a file of SIZE_MIB (default 512) MiB, and runs
# bench_download RUNS times (default 5) with 1 and with 4 connections (each run also fetches the
# file with curl and aria2c when they are installed), then prints the medians of each setting's
# figures. nginx is ended by its process id at the end.
#   bench/run_download_bench.sh [build/bin/bench_download] [SIZE_MIB] [RUNS]
source "$(dirname "$0")/lib.sh"
bench="${1:-$(dirname "$0")/../build/bin/bench_download}"
size_mib="${2:-512}"
runs="${3:-5}"
need nginx >/dev/null
mkdir -p "$work/www" "$work/temp" "$work/save"
head -c "$((size_mib * 1048576))" /dev/urandom > "$work/www/big.bin"
port="$(free_port)"
start_nginx "events { worker_connections 512; }
http {
  access_log off; sendfile on; tcp_nopush on; keepalive_timeout 0;
  client_body_temp_path $work/temp/body; proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi; uwsgi_temp_path $work/temp/uwsgi; scgi_temp_path $work/temp/scgi;
  default_type application/octet-stream;
  server { listen 127.0.0.1:$port; root $work/www; }
}"
fetch() {  # fetch CONNECTIONS
  local status=0
  "$bench" "http://127.0.0.1:$port/big.bin" "$work/save/run$1" "$1" || status=$?
  cmp -s "$work/www/big.bin" "$work/save/run$1/big.bin" && echo "same_bytes: 1 flag" || echo "same_bytes: 0 flag"
  rm -rf "$work/save/run$1"
  return "$status"
}
for conns in 1 4; do
  echo "== ${size_mib} MiB, $conns connection(s)"
  median_of_runs "$runs" fetch "$conns"
done
