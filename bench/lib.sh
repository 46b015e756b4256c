# The steps the benchmark scripts (bench/run_*_bench.sh) share; they source this file. Sourcing it
# turns on strict mode and makes the temporary folder $work; at the end every server started with
# start_server is ended by its process id and $work is removed.
set -euo pipefail

bench_source="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
bench_server_pids=()

bench_cleanup() {
  local pid
  for pid in "${bench_server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${bench_server_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap bench_cleanup EXIT

# need PROGRAM: prints the path of an installed program (also looked for in /usr/sbin, which a
# user's PATH may lack); ends the script when it is not installed.
need() {
  local path
  path="$(command -v "$1" || echo "/usr/sbin/$1")"
  [ -x "$path" ] || { echo "$1 is not installed (scripts/install-deps.sh installs it)" >&2; exit 1; }
  printf '%s\n' "$path"
}

# A port on 127.0.0.1 that is free at this moment.
free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# make_clip FILE SECONDS VIDEO_SOURCE OUTPUT_OPTIONS...: a clip of SECONDS seconds of ffmpeg's test
# source VIDEO_SOURCE (a lavfi graph) with a 440 Hz tone, encoded with OUTPUT_OPTIONS.
make_clip() {
  local file="$1" seconds="$2" video="$3"
  shift 3
  need ffmpeg >/dev/null
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "$video" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100" -t "$seconds" "$@" "$file"
}

# start_server [--input FILE] OUTPUT PROGRAM ARGS...: starts a server in the background with its
# output (standard output and error) in OUTPUT and its input from FILE (default none); its id is
# left in server_pid.
start_server() {
  local input=/dev/null
  if [ "$1" = --input ]; then input="$2"; shift 2; fi
  local output="$1"
  shift
  : >"$output"
  "$@" <"$input" >>"$output" 2>&1 &
  server_pid=$!
  bench_server_pids+=("$server_pid")
}

# wait_server PID: waits for a server that start_server started to end by itself.
wait_server() {
  local pid kept=()
  wait "$1" 2>/dev/null || true
  for pid in "${bench_server_pids[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  bench_server_pids=("${kept[@]}")
}

# stop_server PID: ends a server that start_server started, by its id, and waits for it.
stop_server() {
  kill "$1" 2>/dev/null || true
  wait_server "$1"
}

# wait_for_line PID FILE PATTERN WHAT [SECONDS]: sleeps until a line of FILE, which the server PID
# writes, matches the extended regular expression PATTERN. Ends the script with FILE's content when
# the server ends first or SECONDS (default 20) pass first.
wait_for_line() {
  local pid="$1" file="$2" pattern="$3" what="$4" seconds="${5:-20}" waiter first="" status=0
  [ -e "$file" ] || : >"$file"
  timeout "$seconds" bash -c 'tail -n +1 -f -- "$1" | grep -q -m1 -E -- "$2"' _ "$file" "$pattern" &
  waiter=$!
  wait -n -p first "$waiter" "$pid" || status=$?
  if [ "$first" = "$waiter" ] && [ "$status" = 0 ]; then return 0; fi
  if [ "$first" = "$waiter" ]; then
    echo "$what was not ready within $seconds s; its output:" >&2
  else
    # timeout ends the whole pipeline it runs.
    kill "$waiter" 2>/dev/null || true
    wait "$waiter" 2>/dev/null || true
    echo "$what ended before it was ready; its output:" >&2
  fi
  cat "$file" >&2
  exit 1
}

# start_nginx CONF: starts nginx in the foreground (one process, pid file and error log in $work)
# on the configuration lines CONF and waits until it listens: nginx notes its system's limits at
# the notice level once its listening sockets are open.
start_nginx() {
  local nginx_bin
  nginx_bin="$(need nginx)"
  printf '%s\n' "daemon off; master_process off; worker_processes 1;" \
    "pid $work/nginx.pid; error_log $work/error.log notice;" "$1" >"$work/nginx.conf"
  : >"$work/error.log"
  start_server "$work/nginx.out" "$nginx_bin" -p "$work/" -c "$work/nginx.conf" -e "$work/error.log"
  wait_for_line "$server_pid" "$work/error.log" 'getrlimit\(RLIMIT_NOFILE\)' nginx
}

# start_inetd_server PROGRAM ARGS...: listens on a free port of 127.0.0.1 and serves each
# connection with a new PROGRAM whose input and output are the connection, as inetd does (for
# servers that have an inetd mode but tell nothing when they listen on their own). The port is
# left in server_port once it listens.
start_inetd_server() {
  start_server "$work/inetd.out" /usr/bin/python3 -c '
import signal, socket, subprocess, sys
signal.signal(signal.SIGCHLD, signal.SIG_IGN)  # the sessions are reaped as they end
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(64)
print("port:", s.getsockname()[1], flush=True)
while True:
    c, _ = s.accept()
    subprocess.Popen(sys.argv[1:], stdin=c, stdout=c)
    c.close()
' "$@"
  wait_for_line "$server_pid" "$work/inetd.out" '^port: ' "the server for $1"
  server_port="$(sed -n 's/^port: //p' "$work/inetd.out")"
}

# median: the median of the numbers on standard input, one a line (nothing for none).
median() {
  sort -n | awk '{ r[NR] = $1 } END { if (NR) print r[int((NR + 1) / 2)] }'
}

# median_of_runs RUNS COMMAND...: runs COMMAND RUNS times (each after a sync, so that no run pays
# for writing back what the one before it wrote), shows each run's output, then prints the median
# of every figure the runs printed ("name: number unit" lines) as "median_name: number unit (of N
# runs)". A run that fails is shown and left out of the medians.
median_of_runs() {
  local runs="$1" run out all=""
  shift
  for run in $(seq "$runs"); do
    echo "-- run $run"
    sync
    if out="$("$@")"; then
      printf '%s\n' "$out"
      all+="$out"$'\n'
    else
      printf '%s\n' "$out"
      echo "run $run failed: its figures are left out of the medians"
    fi
  done
  printf '%s' "$all" | awk '
    match($0, /^[A-Za-z0-9_]+: -?[0-9]+(\.[0-9]+)?( |$)/) && !/^[A-Za-z0-9_]*state:/ {
      name = substr($0, 1, index($0, ":") - 1)
      split(substr($0, length(name) + 3), w, " ")
      if (!(name in count)) { order[++names] = name; unit[name] = substr($0, length(name) + 3 + length(w[1]) + 1) }
      values[name, ++count[name]] = w[1] + 0
    }
    END {
      for (k = 1; k <= names; ++k) {
        name = order[k]; n = count[name]
        for (i = 1; i <= n; ++i) v[i] = values[name, i]
        for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        printf "median_%s: %s%s (of %d runs)\n", name, v[int((n + 1) / 2)], unit[name] == "" ? "" : " " unit[name], n
      }
    }'
}

# build_release TARGETS...: builds TARGETS in the Release configuration in build/, as ./run does.
build_release() {
  (
    cd "$bench_source"
    ./scripts/install-deps.sh
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTREVANT_TESTS=OFF -DSTREVANT_BENCH=ON >/dev/null
    cmake --build build --parallel 8 --target "$@"
  )
}
