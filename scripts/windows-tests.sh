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
