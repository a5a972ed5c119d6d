#!/usr/bin/env bash
# msgforge fuzzing: builds the libFuzzer targets with clang++ under AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own ("<main build>-fuzz"), then runs
# each for a bounded time over its kept regression inputs (msgforge/fuzz/corpus/<target>/).
# A finding fails the step; its input is left in "<main build>-fuzz/findings/" to be kept
# in the corpus once fixed.
#   scripts/test.d/msgforge-fuzz.sh <main build dir>
#   MSGFORGE_FUZZ_SECONDS=60 scripts/test.d/msgforge-fuzz.sh build     a longer run
set -euo pipefail
main_build=${1:?usage: msgforge-fuzz.sh <main build dir>}
src=$(cd "$(dirname "$0")/../.." && pwd)
fuzz_build="${main_build%/}-fuzz"
seconds=${MSGFORGE_FUZZ_SECONDS:-25}

cmake -S "$src" -B "$fuzz_build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DORVA_COMPONENTS=msgforge -DMSGFORGE_FUZZ=ON \
  -DORVA_BUILD_TESTS=OFF -DORVA_BUILD_BENCH=OFF >/dev/null
cmake --build "$fuzz_build" -j 2

mkdir -p "$fuzz_build/findings"
for target in iso_received tkn_buffer; do
  # New inputs the run finds go to a scratch folder; the kept corpus is only read.
  scratch="$fuzz_build/scratch/$target"
  mkdir -p "$scratch"
  echo "msgforge-fuzz: $target for ${seconds}s"
  if ! "$fuzz_build/fuzz/msgforge_fuzz_$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$fuzz_build/findings/$target-" \
      "$scratch" "$src/msgforge/fuzz/corpus/$target" 2>"$fuzz_build/$target.log"; then
    tail -n 60 "$fuzz_build/$target.log" >&2
    echo "msgforge-fuzz: error: $target: finding kept in $fuzz_build/findings/" >&2
    exit 1
  fi
  grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done)' \
    "$fuzz_build/$target.log" || true
done
