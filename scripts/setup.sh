#!/usr/bin/env bash
# Installs what the build and the tests need, where it is missing.
#
# usage: scripts/setup.sh [basic|all]
#   basic  compiler, CMake, Ninja, GoogleTest, Python (enough for the example)
#   all    also the 32-bit toolchain and qemu-i386, MinGW-w64 and Wine,
#          clang with libFuzzer, Google Benchmark, valgrind and time
# Debian packages come from apt-get, which needs root; without root the
# script names the missing packages and stops.
set -euo pipefail

level=${1:-all}
need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"; }
want() { for p in "$@"; do have_pkg "$p" || need+=("$p"); done; }

want g++ cmake ninja-build libgtest-dev python3 nlohmann-json3-dev libboost-math-dev
if [ "$level" = all ]; then
  want g++-multilib qemu-user g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 \
       clang libclang-rt-14-dev libbenchmark-dev valgrind time zip chromium python3-scipy
fi

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "These Debian packages are missing: ${need[*]}" >&2
  echo "Install them as root: apt-get install ${need[*]}" >&2
  exit 1
fi
echo "Installing: ${need[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
