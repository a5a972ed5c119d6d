#!/usr/bin/env bash
# Sanitizers: the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the threaded components (remote-access stand-in, connection control, sandbox servers,
# launcher, dial-up caller) under ThreadSanitizer, each in a build folder of its own
# ("<main build>-asan", "<main build>-tsan"). Any finding fails the step.
#   scripts/test.d/sanitizers.sh <main build dir>
#   SANITIZERS="tsan" scripts/test.d/sanitizers.sh build     one of the two
set -euo pipefail
main_build=$(realpath -m "${1:?usage: sanitizers.sh <main build dir>}")
src=$(cd "$(dirname "$0")/../.." && pwd)
which=${SANITIZERS:-asan tsan}
supp="$src/scripts/test.d/sanitizers"

# clang (the fuzzing step's compiler too), -O1 and line tables only (-g1): what the reports
# need, and the quickest build that gives it; CI's budget holds two more builds of the suite.
configure() {  # <build dir> <flags> [extra cmake args...]
  local dir=$1 flags="$2 -O1 -g1 -fno-omit-frame-pointer"
  shift 2
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO= -DCMAKE_CXX_FLAGS_RELWITHDEBINFO= \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
    -DORVA_BUILD_BENCH=OFF -DORVA_WERROR=OFF "$@" >/dev/null
}

# Reports also go to files: a program a test starts (an engine started by the launcher) may
# have its standard error closed, and its finding must not pass unseen.
reports() {  # <folder>: prints the reports left there; false when there are any
  local dir=$1 found=0
  for f in "$dir"/*; do
    [ -e "$f" ] || continue
    found=1
    echo "sanitizers: report $f" >&2
    head -n 80 "$f" >&2
  done
  [ "$found" -eq 0 ]
}

start=$SECONDS
if [[ " $which " == *" asan "* ]]; then
  asan="${main_build%/}-asan"
  # (Without vptr and function: their runtime is C++'s, and the integrators' C examples and
  # hosts that load our instrumented libraries are linked as C programs.)
  configure "$asan" "-fsanitize=address,undefined -fno-sanitize=vptr,function -fno-sanitize-recover=undefined"
  cmake --build "$asan" -j 2
  echo "sanitizers: ASan+UBSan build ready after $((SECONDS - start)) s"
  # Every program the tests start is built the same way and reports the same way.
  rm -rf "$asan/reports" && mkdir -p "$asan/reports"
  status=0
  ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:log_path=$asan/reports/asan" \
  LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$asan/reports/ubsan" \
    ctest --test-dir "$asan" --output-on-failure -j 2 --timeout 600 \
      -E '^msgforge_install_builds_c_example$' || status=1
  # (Left out: it builds the installed C example with the plain compiler against the
  # instrumented library, which cannot load without the sanitizer's runtime; the plain
  # build runs it.)
  reports "$asan/reports" || status=1
  [ "$status" -eq 0 ] || { echo "sanitizers: error: ASan+UBSan found problems" >&2; exit 1; }
  echo "sanitizers: ASan+UBSan suite green after $((SECONDS - start)) s"
fi

if [[ " $which " == *" tsan "* ]]; then
  tsan="${main_build%/}-tsan"
  # The threaded components and what their tests start.
  targets=(ras_test conexiones_test sandbox_authorizer_test sandbox_transactions_test
           sandbox_updates_test sandbox_tables_test launcher_test launcher_extremo_test
           dialbox_test testing_test)
  configure "$tsan" "-fsanitize=thread" \
    -DORVA_COMPONENTS="platform;common;sandbox;webpost;svcrunner;engine;dialbox;conexiones;launcher"
  cmake --build "$tsan" -j 2 --target "${targets[@]}"
  echo "sanitizers: TSan build ready after $((SECONDS - start)) s"
  # Newer kernels randomise more address bits than this ThreadSanitizer maps: run without
  # address-space randomisation where the machine allows it.
  norand=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then norand=(setarch "$(uname -m)" -R); fi
  failed=0
  rm -rf "$tsan/reports" && mkdir -p "$tsan/reports"
  for t in "${targets[@]}"; do
    echo "sanitizers: TSan $t"
    if ! ORVA_BIN="$tsan/bin" ORVA_TEST_OUTPUT="$tsan/test-output" \
        TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp:log_path=$tsan/reports/tsan" \
        "${norand[@]}" "$tsan/tests/$t" --gtest_brief=1 >"$tsan/$t.log" 2>&1; then
      tail -n 80 "$tsan/$t.log" >&2
      echo "sanitizers: error: TSan: $t (log: $tsan/$t.log)" >&2
      failed=1
    fi
  done
  reports "$tsan/reports" || failed=1
  [ "$failed" -eq 0 ] || exit 1
  echo "sanitizers: TSan green after $((SECONDS - start)) s"
fi
