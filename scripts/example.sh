#!/usr/bin/env bash
# Builds the program and runs it on the bundled example table (nitrate in
# glasshouse lettuce), answering its questions: the table, coverage factor 2,
# confidence level 95, Enter. Then shows the combined result file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh basic
cmake --preset linux64 >/dev/null
cmake --build --preset linux64 --target velmaro
work=build/example
rm -rf "$work" && mkdir -p "$work"
cp examples/nitrate-lettuce.csv "$work/"
(cd "$work" && printf 'nitrate-lettuce.csv\n2\n95\n\n' | ../VELMARO4B_EN-64)
echo
echo "== $work/resultsX.txt"
cat "$work/resultsX.txt"
