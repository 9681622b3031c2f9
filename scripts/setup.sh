#!/usr/bin/env bash
# Installs what the build and the tests need, where it is missing.
#
# usage: scripts/setup.sh [basic|all|long]
#   basic  compiler, CMake, Ninja, GoogleTest, Python (enough for the example)
#   all    also the 32-bit toolchain and qemu-i386, MinGW-w64 and Wine,
#          clang with libFuzzer, Google Benchmark, valgrind and time, and
#          the WebAssembly build and its browser test: clang-22, lld-22, llvm-22
#          with the WASI libraries (from bookworm-security), node, npm and
#          Chromium, then the page's npm packages (web/package-lock.json)
#   long   all, and R with lme4 (r-base-core, r-cran-lme4) for the long test
#          mode's check of the general estimators beside lme4
# Debian packages come from apt-get, which needs root; without root the
# script names the missing packages and stops.
set -euo pipefail

level=${1:-all}
need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"; }
want() { for p in "$@"; do have_pkg "$p" || need+=("$p"); done; }

want g++ cmake ninja-build libgtest-dev python3 nlohmann-json3-dev libxxhash-dev libboost-math-dev
if [ "$level" = all ] || [ "$level" = long ]; then
  want g++-multilib qemu-user g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 wine64-preloader \
       clang libclang-rt-14-dev libbenchmark-dev valgrind time zip chromium python3-scipy
  want clang-22 lld-22 llvm-22 libc++-22-dev-wasm32 libc++abi-22-dev-wasm32 libclang-rt-22-dev-wasm32 wasi-libc
  # node and npm may come from elsewhere (NodeSource's nodejs holds npm).
  command -v node >/dev/null || want nodejs
  command -v npm >/dev/null || want npm
fi
if [ "$level" = long ]; then
  want r-base-core r-cran-lme4
fi

# clang-22 and its WASI libraries are in bookworm-security only.
security_suite() {
  [ "$(id -u)" -eq 0 ] || return 0
  apt-cache policy clang-22 2>/dev/null | grep -q 'Candidate: [0-9]' && return 0
  grep -rqs 'bookworm-security' /etc/apt/sources.list /etc/apt/sources.list.d/ && return 0
  echo "Adding bookworm-security to the package sources"
  printf 'Types: deb\nURIs: http://deb.debian.org/debian-security\nSuites: bookworm-security\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    > /etc/apt/sources.list.d/velmaro-security.sources
}
npm_packages() {
  if [ "$level" != basic ] && [ -f web/package-lock.json ] && [ ! -d web/node_modules ]; then
    (cd web && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

cd "$(dirname "$0")/.."
if [ ${#need[@]} -eq 0 ]; then
  npm_packages
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "These Debian packages are missing: ${need[*]}" >&2
  echo "Install them as root: apt-get install ${need[*]}" >&2
  exit 1
fi
echo "Installing: ${need[*]}"
export DEBIAN_FRONTEND=noninteractive
security_suite
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
npm_packages
