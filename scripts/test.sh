#!/usr/bin/env bash
# Builds everything and runs every test: the 64-bit build, the 32-bit build
# under qemu-i386 (the same golden bytes), the sanitizer builds (address and
# undefined behaviour; threads, over the unit tests and golden runs), the Windows
# builds (the 64-bit .exe tested under wine64), the WebAssembly build and its
# page (in node and in headless Chromium), and the fuzz corpus replays with a
# short fuzzing run.
#
# usage: scripts/test.sh [--long]
#   --long  also runs the unit and end-to-end tests under valgrind, the
#           sweeps over all 2^32 floats (about a quarter of an hour) and the
#           coverage simulations of the intervals (some minutes) and the
#           general estimators beside R's lme4 (setup.sh long installs R)
set -euo pipefail
cd "$(dirname "$0")/.."
long=0
[ "${1:-}" = --long ] && long=1
if [ $long = 1 ]; then bash scripts/setup.sh long; else bash scripts/setup.sh all; fi

for preset in linux64 linux32 sanitize tsan; do
  echo "== $preset"
  cmake --preset $preset >/dev/null
  cmake --build --preset $preset
  ctest --preset $preset -j2
done
bash scripts/windows-tests.sh

# The WebAssembly build and its page: the same bytes as the native program
# (in node: tables of every layout, refusals, bootstrap, the quantiles; the
# shared reference runs where they are at hand), then the page in headless
# Chromium.
echo "== wasm"
cmake --preset wasm >/dev/null
cmake --build --preset wasm
wasm_run="node $PWD/web/run_node.mjs $PWD/build-wasm/VELMARO4B_EN.wasm"
# The unit tests built for WebAssembly (tests/wasm/CMakeLists.txt), in an
# empty folder; but the one that is the native build's own: the program's
# native name.
wasm_tests=$(mktemp -d)
(cd "$wasm_tests" && node "$OLDPWD/web/run_node.mjs" "$OLDPWD/build-wasm/tests/wasm/unit_tests.wasm" --gtest_brief=1 \
  --gtest_filter=-Help.VersionNamesProgramVersionAndBuild </dev/null)
rm -rf "$wasm_tests"
python3 tests/wasm/compare_native.py build/VELMARO4B_EN-64 build-wasm/VELMARO4B_EN.wasm \
  build/quantile_figures build-wasm/quantile_figures.wasm --quick
python3 tests/e2e/corpus.py "$PWD/../shared/corpus/check" $wasm_run || [ $? = 77 ]
node web/browser_test.mjs build-wasm/VELMARO4B_EN.html build/VELMARO4B_EN-64 build-wasm

# The benchmarks are not run here (they measure, they do not test), but they
# must keep building with the warnings of every other target.
echo "== benchmarks build"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARO_WERROR=ON -DVELMARO_BENCH=ON >/dev/null
cmake --build build-bench

# The corpus replays ran with each preset (label fuzz); now some new inputs.
echo "== fuzz"
bash scripts/fuzz.sh 20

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
