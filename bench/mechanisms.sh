#!/usr/bin/env bash
# What each speed mechanism buys on two cores: every Google Benchmark case
# that sets a fast path beside its slow twin, then the whole runs with and
# without the pool's second worker, all pinned to the same two processors.
#
#   bench/mechanisms.sh [-p PROCESSORS] [-r REPETITIONS] [BUILD]
#
#   BUILD          the build folder with bench/micro_bench, bench/table_bench
#                  and VELMARO4B_EN-64 (default: build of this checkout,
#                  configured with -DVELMARO_BENCH=ON); nothing is built here
#   -p PROCESSORS  two processors as taskset takes them (default: the last
#                  two this script may use)
#   -r REPETITIONS repetitions of each Google Benchmark case, and runs of
#                  each whole run (default 5); the figures are medians
#
# Prints the machine's load before and after; see bench/README.md, "What
# each mechanism buys", for the figures it gives and README's table.
set -euo pipefail

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(dirname "$bench_dir")
cpus=""
reps=5
while getopts "p:r:h" opt; do
  case $opt in
    p) cpus=$OPTARG ;;
    r) reps=$OPTARG ;;
    *) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d' | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build=${1:-$repo_dir/build}
[ -n "$cpus" ] || cpus=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[-2:])))')
for f in bench/micro_bench bench/table_bench VELMARO4B_EN-64; do
  if [ ! -x "$build/$f" ]; then
    echo "mechanisms.sh: no $build/$f (cmake --preset linux64 -DVELMARO_BENCH=ON && cmake --build --preset linux64)" >&2
    exit 2
  fi
done

echo "processors: $cpus; load: $(uptime)"
gb=(--benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.5)

# 1. The micro cases, each fast path beside its twin on the same input; the
#    repetitions of the cases interleaved, so that a busy spell of the machine
#    falls on both.
taskset -c "$cpus" "$build/bench/micro_bench" "${gb[@]}" \
  --benchmark_filter='Median|Rivada4|RivadaLanes|LoadVariable|ToNumberTable|Cell|FreeItem|FieldF|ReadFree$|ReadFreeByStrtof|Bootstrap1000/sites:2000'
# 2. The readings, the work files, the UTF-8 check and whole dialogue runs.
taskset -c "$cpus" "$build/bench/table_bench" "${gb[@]}"
# 3. The whole command line with two workers and with one (--threads 1),
#    by turns, and the dialogue on one and on two processors.
taskset -c "$cpus" "$bench_dir/run_bench.sh" -c 2 -r "$reps" -t 2000x499 -m no-report \
  -b "$build/VELMARO4B_EN-64" -A "--threads 1" "$build/VELMARO4B_EN-64"
taskset -c "$cpus" "$bench_dir/run_bench.sh" -c 2 -r "$reps" -t 200x499 -m bootstrap:100 \
  -b "$build/VELMARO4B_EN-64" -A "--threads 1" "$build/VELMARO4B_EN-64"
taskset -c "$cpus" "$bench_dir/run_bench.sh" -c "2 1" -r "$reps" -t 2000x499 "$build/VELMARO4B_EN-64"
echo "load after: $(uptime)"
