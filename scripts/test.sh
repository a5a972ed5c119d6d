#!/usr/bin/env bash
# Sets up the machine, builds the whole suite and runs every test.
#   scripts/test.sh            everything
#   BUILD_DIR=build-x scripts/test.sh   another build folder
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BUILD_DIR:-build}
# The extra steps build the same sources again in folders of their own (a deployment profile's
# programs): paths relative to the checkout let ccache serve them from the main build.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j 2
# Extra test steps that need their own build (fuzzing under sanitizers) hook in here.
for step in scripts/test.d/*.sh; do
  [ -e "$step" ] || continue
  echo "== $step"
  bash "$step" "$build"
done
cd "$build" && ctest --output-on-failure -j 2 --timeout 300
