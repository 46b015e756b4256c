#!/usr/bin/env bash
# Measures the sniffer's capture and rebuild against tcpdump's bare read of the same file, in the
# Release build: builds build/ as ./run does (bench_capture_replay and the outside FLV builder it
# loads), then runs bench_capture_replay RUNS times (default 3) on a pcap of MIB mebibytes
# (default 1100: about 1.1 GB) that it writes in a temporary folder below FOLDER (default the
# system's), and prints each run's figures and the median of versus_tcpdump (capture plus
# rebuild time over tcpdump's).
#   bench/run_capture_replay_bench.sh [MIB] [RUNS] [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
mib="${1:-1100}"
runs="${2:-3}"
folder="${3:-${TMPDIR:-/tmp}}"
./scripts/install-deps.sh
command -v tcpdump >/dev/null || { echo "tcpdump is missing (scripts/install-deps.sh installs it)"; exit 1; }
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTREVANT_TESTS=OFF -DSTREVANT_BENCH=ON >/dev/null
cmake --build build --parallel 8 --target bench_capture_replay Quenmar
ratios=()
for run in $(seq "$runs"); do
  echo "== capture replay, $mib MiB, run $run"
  if ! out="$(./build/bin/bench_capture_replay "$mib" "$folder")"; then
    echo "$out"
    exit 1
  fi
  echo "$out"
  ratios+=("$(sed -n 's/^versus_tcpdump: \([0-9.]*\) x$/\1/p' <<<"$out")")
done
printf '%s\n' "${ratios[@]}" | sort -n | awk '{ r[NR] = $1 } END { if (NR) printf "median_versus_tcpdump: %s x\n", r[int((NR + 1) / 2)] }'
