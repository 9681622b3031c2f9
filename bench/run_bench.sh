#!/usr/bin/env bash
# End-to-end benchmark: runs the built program on generated tables and
# prints the median wall time, user time, system time and peak memory of
# several runs of each.
#
#   bench/run_bench.sh [-r RUNS] [-s SEED] [-t SIZES] [-m MODE] [-c CORES] [-b BEFORE]
#                      [-a ARGS] [-A ARGS] [-w FOLDER] [-g ARGS] [-M MIB] [-k] [PROGRAM]
#
#   PROGRAM    the program to run (default: build/VELMARO4B_EN-64 of this
#              checkout); it is not built here
#   -b BEFORE  another build of the program (the one before a change), run by
#              turns with PROGRAM on every table and core count; the table
#              then gives the median of the runs' wall-time ratios
#              PROGRAM / BEFORE
#   -a ARGS    more arguments of PROGRAM, -A ARGS of BEFORE, before the
#              table's name (command-line modes); the same build as its own
#              BEFORE with a mechanism switched off gives what it buys:
#                -m no-report -b build/VELMARO4B_EN-64 -A "--threads 1"
#   -r RUNS    runs of each table (default 5)
#   -s SEED    seed of the generated tables (default 1)
#   -t SIZES   tables as SITESxVARIABLES, blank-separated
#              (default "2000x499 2000x50 200x499 20x10")
#   -m MODE    how the program is run (default dialogue):
#                dialogue      the questions answered on standard input
#                command       the command line, with summary.csv,
#                              summary.json and report.html
#                no-report     the command line with --no-report
#                bootstrap:B   the command line with --bootstrap B
#              (the full-table bootstrap: -t 2000x499 -m bootstrap:1000)
#   -c CORES   processor counts, blank-separated (such as "2 12"): each run
#              pinned by taskset to the first N processors it may use, the
#              counts by turns; default: not pinned
#   -w FOLDER  scratch folder for the tables and the runs (default: a new
#              folder under ${TMPDIR:-/tmp}, removed at the end)
#   -k         keep the scratch folder and every run's files
#   -M MIB     end with status 1 when the program's median peak memory of a
#              table and core count is above MIB MiB (the goal at full
#              capacity: -t 2000x499 -M 61, 64 MB, in every mode and with
#              -c "1 2 12")
#   -g ARGS    more arguments of make_table.py, e.g. "--long --three-values"
#              (the three-value design in the long layout; command-line modes)
#
# Every run starts in a folder of its own with a copy (hard link) of the
# table and answers the dialogue on standard input: the table's name, the
# coverage factor 2, the confidence level 95 and an empty line for the wait
# for Enter; or, in the command-line modes, names the table with -o out (a
# results folder of its own beside the run's time and console files). Needs bash, python3, coreutils, awk and GNU time
# (/usr/bin/time, Debian package "time"); nothing else.
set -euo pipefail

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(dirname "$bench_dir")

runs=5
seed=1
sizes="2000x499 2000x50 200x499 20x10"
mode=dialogue
scratch=""
keep=0
cores=""
before=""
gen_args=""
program_args=""
before_args=""
peak_limit=""

usage() {
  sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d' | sed 's/^# \{0,1\}//'
  exit 2
}

# 1. options and the program
while getopts "r:s:t:m:c:b:a:A:w:g:M:kh" opt; do
  case $opt in
    a) program_args=$OPTARG ;;
    A) before_args=$OPTARG ;;
    M) peak_limit=$OPTARG ;;
    c) cores=$OPTARG ;;
    b) before=$OPTARG ;;
    g) gen_args=$OPTARG ;;
    m) mode=$OPTARG ;;
    r) runs=$OPTARG ;;
    s) seed=$OPTARG ;;
    t) sizes=$OPTARG ;;
    w) scratch=$OPTARG ;;
    k) keep=1 ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -le 1 ] || usage
program=${1:-$repo_dir/build/VELMARO4B_EN-64}

case $runs in
  '' | *[!0-9]* | 0) echo "run_bench.sh: -r needs a count of at least 1" >&2; exit 2 ;;
esac
case $seed in
  '' | *[!0-9]*) echo "run_bench.sh: -s needs a whole number" >&2; exit 2 ;;
esac
case $peak_limit in
  '' | [0-9]* ) ;;
  *) echo "run_bench.sh: -M needs a number of MiB" >&2; exit 2 ;;
esac
case $mode in
  dialogue) args=() ;;
  command) args=(-q -o out table.csv) ;;
  no-report) args=(-q --no-report -o out table.csv) ;;
  bootstrap:[0-9]*) args=(-q --bootstrap "${mode#bootstrap:}" -o out table.csv) ;;
  *) echo "run_bench.sh: unknown mode '$mode'" >&2; exit 2 ;;
esac
if [ "$mode" = dialogue ] && [ -n "$program_args$before_args" ]; then
  echo "run_bench.sh: -a and -A need a command-line mode (-m command, no-report or bootstrap:B)" >&2
  exit 2
fi
if [ -n "$before_args" ] && [ -z "$before" ]; then
  echo "run_bench.sh: -A needs -b BEFORE (which may be PROGRAM itself)" >&2
  exit 2
fi
# The arguments of each program: those of the mode, with -a or -A before
# the table's name.
run_args=("" "")
if [ "$mode" != dialogue ]; then
  table_arg=${args[${#args[@]}-1]}
  mode_args="${args[*]:0:${#args[@]}-1}"
  run_args=("$mode_args $program_args $table_arg" "$mode_args $before_args $table_arg")
fi
for size in $sizes; do
  case $size in
    [0-9]*x[0-9]*) ;;
    *) echo "run_bench.sh: table size '$size' is not SITESxVARIABLES" >&2; exit 2 ;;
  esac
done

for p in "$program" $before; do
  if [ ! -x "$p" ] || [ -d "$p" ]; then
    echo "run_bench.sh: no program at $p (build it first, e.g. cmake --preset linux64 && cmake --build --preset linux64)" >&2
    exit 2
  fi
done
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
programs=("$program")
if [ -n "$before" ]; then
  before=$(cd "$(dirname "$before")" && pwd)/$(basename "$before")
  programs+=("$before")
fi
for n in $cores; do
  case $n in
    '' | *[!0-9]* | 0) echo "run_bench.sh: -c needs processor counts of at least 1, not '$n'" >&2; exit 2 ;;
  esac
done

# 2. the tools
if ! /usr/bin/time -v true >/dev/null 2>&1; then
  echo "run_bench.sh: GNU time (/usr/bin/time) is missing; install it with" >&2
  echo "  apt-get install time" >&2
  exit 2
fi
if ! command -v python3 >/dev/null 2>&1; then
  echo "run_bench.sh: python3 is missing; install it with: apt-get install python3" >&2
  exit 2
fi
# The first N processors this script may use, as taskset's list.
processors() {
  python3 -c 'import os, sys
n = int(sys.argv[1]); p = sorted(os.sched_getaffinity(0))
if n > len(p): sys.exit("run_bench.sh: -c %d: only %d processors may be used" % (n, len(p)))
print(",".join(map(str, p[:n])))' "$1"
}
if [ -n "$cores" ]; then
  if ! command -v taskset >/dev/null 2>&1; then
    echo "run_bench.sh: taskset is missing (-c); install it with: apt-get install util-linux" >&2
    exit 2
  fi
  for n in $cores; do processors "$n" >/dev/null || exit 2; done
fi

# 3. the scratch folder
if [ -z "$scratch" ]; then
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmaro-bench.XXXXXX")
  made_scratch=1
else
  mkdir -p "$scratch"
  scratch=$(cd "$scratch" && pwd)
  made_scratch=0
fi
cleanup() {
  if [ "$keep" -eq 0 ] && [ "$made_scratch" -eq 1 ]; then
    rm -rf "$scratch"
  fi
}
trap cleanup EXIT
mkdir -p "$scratch/tables" "$scratch/runs"

# The median of the numbers on standard input, one a line (the mean of the
# middle two for an even count).
median() {
  sort -g | awk -v format="${1:-%.2f}" '{ v[NR] = $1 }
    END { if (NR == 0) { print "-"; exit }
          if (NR % 2) m = v[(NR + 1) / 2]; else m = (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf format "\n", m }'
}

# Seconds from /usr/bin/time's "h:mm:ss" or "m:ss.ss".
wall_seconds() {
  awk -F': ' '/Elapsed \(wall clock\)/ {
      n = split($NF, p, ":"); s = 0
      for (i = 1; i <= n; ++i) s = s * 60 + p[i]
      print s }' "$1"
}

field_of() {
  awk -F': ' -v key="$2" 'index($0, key) { print $NF }' "$1"
}

echo "program:  $program"
[ -z "$program_args" ] || echo "args:     $program_args"
[ -z "$before" ] || echo "before:   $before (by turns)${before_args:+, with $before_args}"
echo "cpu:      $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || echo unknown)"
echo "runs:     $runs per table, seed $seed, scratch $scratch"
echo "mode:     $mode"
echo "cores:    ${cores:-not pinned}"
[ -z "$gen_args" ] || echo "tables:   make_table.py $gen_args"
echo

# One run of program $1 on processors $2 (empty: not pinned) in folder $3;
# its figures are appended to the lists of key $4.
declare -A walls users systems peaks
run_one() {
  local p=$1 list=$2 dir=$3 key=$4 q=$5 rc=0
  local pin=() a=()
  [ -z "$list" ] || pin=(taskset -c "$list")
  # shellcheck disable=SC2206
  [ "$mode" = dialogue ] || a=(${run_args[$q]})
  (cd "$dir" && printf 'table.csv\n2\n95\n\n' |
    /usr/bin/time -v -o time.txt "${pin[@]}" "$p" "${a[@]}" >stdout.txt 2>stderr.txt) || rc=$?
  local results=$dir/resultsX.txt
  [ "$mode" = dialogue ] || results=$dir/out/resultsX.txt
  if [ "$rc" -ne 0 ] || [ ! -f "$results" ]; then
    echo "run_bench.sh: a run of $key failed (exit status $rc); its files are in $dir" >&2
    tail -n 5 "$dir/stderr.txt" >&2 || true
    keep=1
    exit 1
  fi
  walls[$key]+="$(wall_seconds "$dir/time.txt")"$'\n'
  users[$key]+="$(field_of "$dir/time.txt" "User time (seconds)")"$'\n'
  systems[$key]+="$(field_of "$dir/time.txt" "System time (seconds)")"$'\n'
  peaks[$key]+="$(field_of "$dir/time.txt" "Maximum resident set size (kbytes)" |
    awk '{ printf "%.2f", $1 / 1024 }')"$'\n'
}

results=()
over=()
for size in $sizes; do
  sites=${size%x*}
  vars=${size#*x}

  # 4. the table, made once for a size and seed
  table="$scratch/tables/table-${size}-s${seed}$(printf '%s' "$gen_args" | tr -c 'a-z0-9' '_').csv"
  if [ ! -s "$table" ]; then
    echo "making $size table ..." >&2
    # shellcheck disable=SC2086
    python3 "$bench_dir/make_table.py" --sites "$sites" --vars "$vars" --seed "$seed" $gen_args >"$table.part"
    mv "$table.part" "$table"
  fi

  # 5. the runs, each in a fresh folder: the core counts and the programs
  #    by turns
  for ((i = 1; i <= runs; ++i)); do
    for n in ${cores:-all}; do
      list=""
      [ "$n" = all ] || list=$(processors "$n")
      for ((q = 0; q < ${#programs[@]}; ++q)); do
        echo "running $size, cores $n, program $((q + 1)), run $i of $runs ..." >&2
        dir="$scratch/runs/${size}-${n}-${q}-${i}"
        rm -rf "$dir"
        mkdir -p "$dir"
        ln "$table" "$dir/table.csv" 2>/dev/null || cp "$table" "$dir/table.csv"
        run_one "${programs[$q]}" "$list" "$dir" "$size|$n|$q" "$q"
        if [ "$keep" -eq 0 ]; then
          rm -rf "$dir"
        fi
      done
    done
  done

  for n in ${cores:-all}; do
    for ((q = 0; q < ${#programs[@]}; ++q)); do
      key="$size|$n|$q"
      w=${walls[$key]}
      wall_range=$(printf '%s' "$w" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 }
        END { printf "%.2f-%.2f", lo, hi }')
      ratio="-"
      if [ "$q" -eq 0 ] && [ -n "$before" ]; then
        ratio=$(paste <(printf '%s' "$w") <(printf '%s' "${walls[$size|$n|1]}") |
          awk '$2 > 0 { printf "%.4f\n", $1 / $2 }' | median "%.3f")
      fi
      name=program
      [ "$q" -eq 0 ] || name=before
      peak=$(printf '%s' "${peaks[$key]}" | median)
      if [ "$q" -eq 0 ] && [ -n "$peak_limit" ] &&
        awk -v p="$peak" -v l="$peak_limit" 'BEGIN { exit !(p > l) }'; then
        over+=("$size on $n cores: $peak MiB")
      fi
      results+=("$(printf '%-10s %6s %5s %5s %-7s %5s %10s %10s %10s %12s %14s %8s' "$size" "$sites" "$vars" \
        "$n" "$name" "$runs" "$(printf '%s' "$w" | median)" "$(printf '%s' "${users[$key]}" | median)" \
        "$(printf '%s' "${systems[$key]}" | median)" "$(printf '%s' "${peaks[$key]}" | median)" \
        "$wall_range" "$ratio")")
    done
  done
done

# 6. the table of medians
printf '%-10s %6s %5s %5s %-7s %5s %10s %10s %10s %12s %14s %8s\n' \
  "table" "sites" "vars" "cores" "build" "runs" "wall s" "user s" "sys s" "peak MiB" "wall min-max" "ratio"
for line in "${results[@]}"; do
  echo "$line"
done
echo
echo "wall, user, sys and peak memory (maximum resident set size) are medians over the runs;"
[ -z "$before" ] ||
  echo "ratio: the median over the runs of the program's wall time / the build before's, run by turns."
if [ "${#over[@]}" -gt 0 ]; then
  echo
  echo "peak memory above $peak_limit MiB:"
  printf '  %s\n' "${over[@]}"
  exit 1
fi
