#!/usr/bin/env bash
# Measures the sniffer's capture and rebuild against tcpdump's bare read of the same file, in the
# Release build: builds build/ as ./run does (bench_capture_replay and the outside FLV builder it
# loads), then runs bench_capture_replay RUNS times (default 3) on a pcap of MIB mebibytes
# (default 1100: about 1.1 GB) that it writes in a temporary folder below FOLDER (default the
# system's), and prints each run's figures and the median of versus_tcpdump (capture plus
# rebuild time over tcpdump's).
#   bench/run_capture_replay_bench.sh [MIB] [RUNS] [FOLDER]
source "$(dirname "$0")/lib.sh"
cd "$bench_source"
mib="${1:-1100}"
runs="${2:-3}"
folder="${3:-${TMPDIR:-/tmp}}"
build_release bench_capture_replay Quenmar
need tcpdump >/dev/null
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
median="$(printf '%s\n' "${ratios[@]}" | median)"
[ -z "$median" ] || echo "median_versus_tcpdump: $median x"
