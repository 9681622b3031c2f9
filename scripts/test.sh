#!/usr/bin/env bash
# Builds everything and runs every test: the 64-bit build, the 32-bit build
# under qemu-i386 (the same golden bytes), the sanitizer builds (address and
# undefined behaviour; threads, over the unit tests and golden runs), the Windows
# builds (the 64-bit .exe tested under wine64), the WebAssembly build and its
# page (in node and in headless Chromium), the benchmarks' build, and the fuzz
# corpus replays with a short fuzzing run.
#
# usage: scripts/test.sh [--long]
#   --long  also runs the unit and end-to-end tests under valgrind, the
#           sweeps over all 2^32 floats (about a quarter of an hour) and the
#           coverage simulations of the intervals (some minutes) and the
#           general estimators beside R's lme4 (setup.sh long installs R)
#
# Each stage below builds in folders of its own, so on a machine with the
# cores the stages run side by side, each into its log build-logs/STAGE.log;
# the run fails if any stage fails, and shows the log of each one that did.
# With fewer than VELMARO_SIDE_BY_SIDE cores (default 4) they run one after
# the other, their output on the console: on 2 cores that is as fast, and
# their builds need not share the memory. VELMARO_JOBS (default: the number
# of cores) is the number of jobs that the builds and tests share out.
set -euo pipefail
cd "$(dirname "$0")/.."
long=0
[ "${1:-}" = --long ] && long=1
if [ $long = 1 ]; then bash scripts/setup.sh long; else bash scripts/setup.sh all; fi

cores=$(nproc)
jobs=${VELMARO_JOBS:-$cores}
side_by_side=${VELMARO_SIDE_BY_SIDE:-4}

# The stages, in the order they run one after the other. A new stage is a
# function stage_NAME and its NAME in this list.
stages=(linux64 linux32 sanitize tsan windows bench fuzz)

preset_stage() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  ctest --preset "$1" -j"$test_jobs"
}
# The WebAssembly build and its page: the same bytes as the native program
# (in node: tables of every layout, refusals, bootstrap, the quantiles; the
# shared reference runs where they are at hand), then the page in headless
# Chromium. It compares with the 64-bit build, so it runs after that stage.
wasm_stage() {
  cmake --preset wasm >/dev/null
  cmake --build --preset wasm
  local wasm_run="node $PWD/web/run_node.mjs $PWD/build-wasm/VELMARO4B_EN.wasm"
  # The unit tests built for WebAssembly (tests/wasm/CMakeLists.txt), in an
  # empty folder; but the two that are the native build's own: a run that
  # ends by exception, and the program's native name.
  local wasm_tests
  wasm_tests=$(mktemp -d)
  (cd "$wasm_tests" && node "$OLDPWD/web/run_node.mjs" "$OLDPWD/build-wasm/tests/wasm/unit_tests.wasm" --gtest_brief=1 \
    --gtest_filter=-FreeRead.OrFailEndsTheRunWithTheIoError:Help.VersionNamesProgramVersionAndBuild </dev/null)
  rm -rf "$wasm_tests"
  python3 tests/wasm/compare_native.py build/VELMARO4B_EN-64 build-wasm/VELMARO4B_EN.wasm \
    build/quantile_figures build-wasm/quantile_figures.wasm --quick
  python3 tests/e2e/corpus.py "$PWD/../shared/corpus/check" $wasm_run || [ $? = 77 ]
  node web/browser_test.mjs build-wasm/VELMARO4B_EN.html build/VELMARO4B_EN-64 build-wasm
}
stage_linux64() { preset_stage linux64; wasm_stage; }
stage_linux32() { preset_stage linux32; }
stage_sanitize() { preset_stage sanitize; }
stage_tsan() { preset_stage tsan; }
stage_windows() { bash scripts/windows-tests.sh; }
# The benchmarks are not run here (they measure, they do not test), but they
# must keep building with the warnings of every other target.
stage_bench() {
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_WERROR=ON -DVELMARO_BENCH=ON >/dev/null
  cmake --build build-bench
}
# The corpus replays ran with each preset (label fuzz); now some new inputs.
stage_fuzz() { bash scripts/fuzz.sh 20; }

seconds_since() { echo $(( $(date +%s) - $1 )); }

if [ "$cores" -ge "$side_by_side" ]; then
  # Side by side: twice the jobs shared out among the stages (two at least
  # each), as a stage spends much of its time on one slow test or link.
  share=$(( 2 * jobs / ${#stages[@]} ))
  [ $share -lt 2 ] && share=2
  export CMAKE_BUILD_PARALLEL_LEVEL=$share
  test_jobs=$share
  mkdir -p build-logs
  echo "== ${#stages[@]} stages side by side, $share jobs each: logs in build-logs/"
  declare -A pid
  start=$(date +%s)
  for s in "${stages[@]}"; do
    # Each stage notes its own time: the waits below come in the list's order.
    ( set -euo pipefail; "stage_$s"; echo "$(seconds_since "$start")" >"build-logs/$s.seconds" ) \
      </dev/null >"build-logs/$s.log" 2>&1 &
    pid[$s]=$!
  done
  failed=()
  for s in "${stages[@]}"; do
    if wait "${pid[$s]}"; then
      echo "== $s passed ($(cat "build-logs/$s.seconds") s after the start)"
    else
      echo "== $s FAILED (by $(seconds_since "$start") s after the start)"
      failed+=("$s")
    fi
  done
  for s in "${failed[@]}"; do
    echo
    echo "======== build-logs/$s.log"
    cat "build-logs/$s.log"
  done
  if [ ${#failed[@]} -ne 0 ]; then
    echo "Failed: ${failed[*]} (logs in build-logs/)" >&2
    exit 1
  fi
else
  [ -n "${VELMARO_JOBS:-}" ] && export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
  test_jobs=2
  for s in "${stages[@]}"; do
    echo "== $s"
    start=$(date +%s)
    "stage_$s"
    echo "== $s passed ($(seconds_since "$start") s)"
  done
fi

if [ $long = 1 ]; then
  echo "== valgrind"
  # valgrind does not keep the processor's floating-point exception flags:
  # the tests of the flags, and the notes, are left to the runs above.
  flag_tests=LogF.SpecialValuesRaiseTheirFlags:FpEnv.RestorePutsBackTheFlags
  flag_tests=$flag_tests:ToNumber.OverflowAndUnderflowRaiseTheirFlags:FreeRead.LongValuesStayBoundedAndExact
  flag_tests=$flag_tests:ParseOptions.LeavesTheFloatingPointFlagsAsTheyWere
  valgrind -q --error-exitcode=1 build/tests/unit_tests --gtest_brief=1 --gtest_filter=-$flag_tests
  python3 tests/e2e/run_cases.py --no-note "valgrind -q --error-exitcode=99 $PWD/build/VELMARO4B_EN-64" tests/e2e/cases
  echo "== every float"
  cmake --preset linux64 -DVELMARO_EXHAUSTIVE=ON >/dev/null
  ctest --preset linux64 -L exhaustive
  cmake --preset linux64 -DVELMARO_EXHAUSTIVE=OFF >/dev/null
  echo "== coverage of the intervals, and the general estimators beside lme4"
  cmake --preset linux64 -DVELMARO_LONG_TESTS=ON >/dev/null
  ctest --preset linux64 -L long -V
  cmake --preset linux64 -DVELMARO_LONG_TESTS=OFF >/dev/null
  python3 fuzz/hostile_cases.py "valgrind -q --error-exitcode=99 $PWD/build/VELMARO4B_EN-64" tests/e2e
fi
echo "All tests passed."
