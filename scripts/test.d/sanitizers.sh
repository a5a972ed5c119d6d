#!/usr/bin/env bash
# Sanitizers: the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the threaded components (remote-access stand-in, connection control, sandbox servers,
# launcher, dial-up caller) under ThreadSanitizer, each in a build folder of its own
# ("<main build>-asan", "<main build>-tsan"). Any finding fails the step.
#   scripts/test.d/sanitizers.sh <main build dir>
#   SANITIZERS="tsan" scripts/test.d/sanitizers.sh build     one of the two
set -euo pipefail
main_build=${1:?usage: sanitizers.sh <main build dir>}
src=$(cd "$(dirname "$0")/../.." && pwd)
which=${SANITIZERS:-asan tsan}
supp="$src/scripts/test.d/sanitizers"

configure() {  # <build dir> <flags> [extra cmake args...]
  local dir=$1 flags=$2
  shift 2
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
    -DORVA_BUILD_BENCH=OFF -DORVA_WERROR=OFF "$@" >/dev/null
}

start=$SECONDS
if [[ " $which " == *" asan "* ]]; then
  asan="${main_build%/}-asan"
  configure "$asan" "-O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  cmake --build "$asan" -j 2
  echo "sanitizers: ASan+UBSan build ready after $((SECONDS - start)) s"
  # Every program the tests start is built the same way and reports the same way.
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1" \
  LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$asan" --output-on-failure -j 2 --timeout 600
  echo "sanitizers: ASan+UBSan suite green after $((SECONDS - start)) s"
fi

if [[ " $which " == *" tsan "* ]]; then
  tsan="${main_build%/}-tsan"
  # The threaded components and what their tests start.
  targets=(ras_test conexiones_test sandbox_authorizer_test sandbox_transactions_test
           sandbox_updates_test sandbox_tables_test launcher_test launcher_extremo_test
           dialbox_test testing_test)
  configure "$tsan" "-O1 -fsanitize=thread -fno-omit-frame-pointer" \
    -DORVA_COMPONENTS="platform;common;sandbox;webpost;svcrunner;engine;dialbox;conexiones;launcher"
  cmake --build "$tsan" -j 2 --target "${targets[@]}"
  echo "sanitizers: TSan build ready after $((SECONDS - start)) s"
  # Newer kernels randomise more address bits than this ThreadSanitizer maps: run without
  # address-space randomisation where the machine allows it.
  norand=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then norand=(setarch "$(uname -m)" -R); fi
  failed=0
  for t in "${targets[@]}"; do
    echo "sanitizers: TSan $t"
    if ! ORVA_BIN="$tsan/bin" ORVA_TEST_OUTPUT="$tsan/test-output" \
        TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp" \
        "${norand[@]}" "$tsan/tests/$t" --gtest_brief=1 >"$tsan/$t.log" 2>&1; then
      tail -n 80 "$tsan/$t.log" >&2
      echo "sanitizers: error: TSan: $t (log: $tsan/$t.log)" >&2
      failed=1
    fi
  done
  [ "$failed" -eq 0 ] || exit 1
  echo "sanitizers: TSan green after $((SECONDS - start)) s"
fi
