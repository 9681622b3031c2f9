#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang 14 with AddressSanitizer
# and UndefinedBehaviorSanitizer) and fuzzes each one for a while, starting
# from its seed corpus in fuzz/corpus/<target>/.
#
# usage: scripts/fuzz.sh [SECONDS_EACH]     (default 20)
#
# Inputs that reach new code are kept in build-fuzz/corpus/<target>/ (outside
# git), so a later run goes on from there. An input that crashes, hangs
# (10 s) or breaks a check is written to build-fuzz/findings/ and the script
# fails; once the fault is fixed, copy that input into fuzz/corpus/<target>/
# so that the corpus replay test (label fuzz) keeps it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# The targets read and write their files in memory (platform/memory_files):
# no input touches the disk, and one core runs each target.

failed=()
for target in free_read table run; do
  corpus=$PWD/build-fuzz/corpus/$target
  mkdir -p "$corpus" build-fuzz/findings
  dict=()
  [ -f fuzz/$target.dict ] && dict=(-dict=fuzz/$target.dict)
  [ $target = table ] && dict=(-dict=fuzz/free_read.dict)
  echo "== fuzz $target for ${seconds} s"
  # Standard error of the program (its I/O messages) is closed; libFuzzer
  # keeps its own report.
  if ! build-fuzz/fuzz/${target}_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -close_fd_mask=2 -print_final_stats=1 "${dict[@]}" \
      -artifact_prefix="$PWD/build-fuzz/findings/$target-" "$corpus" fuzz/corpus/$target \
      > build-fuzz/fuzz-$target.log 2>&1; then
    failed+=("$target")
    tail -40 build-fuzz/fuzz-$target.log
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)|DONE' \
    build-fuzz/fuzz-$target.log || true
  echo "corpus: $(ls "$corpus" | wc -l) inputs"
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]} (inputs in build-fuzz/findings/)" >&2
  exit 1
fi
echo "Fuzzing found nothing."
