#!/usr/bin/env bash
# clang-tidy over the suite's own sources with the checks of .clang-tidy (where every finding
# is an error), from the build folder's compile_commands.json (configured first when missing).
#   scripts/tidy.sh              the whole tree, build folder build/
#   scripts/tidy.sh build-x engine/   another build folder, only the files below engine/
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
below=${2:-}
cd "$src"
if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
# Our sources only: not the build folders, and not the layer probe that must not compile.
files="^$src/${below}(?!build)(?!cmake/layercheck/).*\\.(c|cpp)\$"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy -p "$build" -quiet -j "${TIDY_JOBS:-2}" -header-filter='.*' "$files" \
  >"$log" 2>&1 || status=$?
# clang-tidy's counts of what it left out are noise here.
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Use -system-headers|NOLINT' "$log" || true
if [ "$status" -ne 0 ]; then
  echo "tidy: error: clang-tidy found problems (above)" >&2
  exit 1
fi
echo "tidy: clean"
