#!/usr/bin/env bash
# Builds the four programs and makes the two release packages, in
# build-packages/:
#   VELMARO4B_EN-<version>-windows.zip   VELMARO4B_EN-64.exe, VELMARO4B_EN-32.exe,
#                                        VELMARO4B_EN.html, README.md, examples/
#   VELMARO4B_EN-<version>-linux.tar.gz  VELMARO4B_EN-64, VELMARO4B_EN-32,
#                                        VELMARO4B_EN.html, README.md, examples/
# VELMARO4B_EN.html is the page of the WebAssembly build, the same in both.
# Each package unpacks into one folder of its own name. Run the tests first
# (scripts/test.sh): this script only builds and packs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-packages
bash scripts/setup.sh all

for preset in linux64 linux32 win64 win32; do
  echo "== $preset"
  cmake --preset $preset >/dev/null
  cmake --build --preset $preset --target velmaro
done
echo "== wasm"
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target page

# One package from three build folders: everything of the 64-bit build, the
# program of the 32-bit one and the page of the WebAssembly one (see
# cmake/packaging.cmake).
pack() {
  local main=$1 other=$2
  cpack --config "$root/$main/CPackConfig.cmake" -B "$out" \
    -D "CPACK_INSTALL_CMAKE_PROJECTS=$root/$main;velmaro;ALL;/;$root/$other;velmaro;program;/;$root/build-wasm;velmaro;page;/"
}
rm -rf "$out"
pack build-win64 build-win32
pack build build-32
rm -rf "$out/_CPack_Packages"
echo "== packages"
ls -l "$out"
