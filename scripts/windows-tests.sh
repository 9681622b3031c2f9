#!/usr/bin/env bash
# Builds the Windows programs with MinGW-w64 and tests the 64-bit one under
# wine64: the unit tests, and the golden end-to-end runs with the same bytes
# as on Linux (plus the windows-* cases). The 32-bit .exe is built, not run:
# that needs wine32, which is not installed.
#
# Wine runs headless in its own prefix inside the build folder. Its server is
# started and the prefix warmed with standard input and output detached
# before any test, because the helper processes that the first Wine program
# starts would otherwise keep the test's pipes open; it is stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
wine64=/usr/lib/wine/wine64
export WINEPREFIX=$PWD/build-win64/wine WINEDEBUG=-all

echo "== win32"
cmake --preset win32 >/dev/null
cmake --build --preset win32

# From here on Wine runs: the build of the unit tests lists them by running
# them. The server stays up for 10 minutes without a client (a restarted one
# would start the helpers again, on a test's pipes).
mkdir -p "$WINEPREFIX"  # the server starts only in an existing prefix folder
wineserver -p 600 </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
$wine64 wineboot </dev/null >/dev/null 2>&1

echo "== win64"
cmake --preset win64 >/dev/null
cmake --build --preset win64
echo "== win64 tests under wine64"
ctest --preset win64 -L 'unit|e2e' -j2

# The command line under wine64: a table in a folder whose name is not ASCII,
# named by its path; the results go beside it.
echo "== win64 command line, a folder with a non-ASCII name"
work=$(mktemp -d)
mkdir -p "$work/Böden Zoë"
cp examples/nitrate-lettuce.csv "$work/Böden Zoë/nitrat.csv"
exe=$PWD/build-win64/VELMARO4B_EN-64.exe
(cd "$work" && $wine64 "$exe" -q "Böden Zoë/nitrat.csv" </dev/null)
for f in resultsX.txt NitrateX.TXT summary.csv report.html; do
  test -f "$work/Böden Zoë/nitrat-results/$f" || { echo "missing: $f"; exit 1; }
done
cmp "$work/Böden Zoë/nitrat-results/resultsX.txt" tests/e2e/cases/published-example/expect/files/resultsX.txt
# A rerun replaces the earlier results folder whole (renamed aside, the new
# one renamed in, the old one removed); a folder with a file of the user's
# in it is refused and keeps it.
echo "== win64 command line, a rerun over the earlier results, then a folder not the program's"
echo old > "$work/Böden Zoë/nitrat-results/ZnX.TXT"
(cd "$work" && $wine64 "$exe" -q "Böden Zoë/nitrat.csv" </dev/null)
test -f "$work/Böden Zoë/nitrat-results/resultsX.txt" || { echo "missing after the rerun"; exit 1; }
test ! -e "$work/Böden Zoë/nitrat-results/ZnX.TXT" || { echo "the earlier folder was not replaced whole"; exit 1; }
if ls -A "$work/Böden Zoë" | grep -q 'partial-\|old-'; then echo "left: $(ls -A "$work/Böden Zoë")"; exit 1; fi
echo mine > "$work/Böden Zoë/nitrat-results/notes.txt"
status=0
(cd "$work" && $wine64 "$exe" -q "Böden Zoë/nitrat.csv" </dev/null 2>/dev/null) || status=$?
test "$status" = 1 || { echo "a folder not the program's: status $status, not 1"; exit 1; }
test "$(cat "$work/Böden Zoë/nitrat-results/notes.txt")" = mine || { echo "notes.txt lost"; exit 1; }
rm -rf "$work"
echo "ok"
