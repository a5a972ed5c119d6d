#!/usr/bin/env bash
# Installs msgforge into a temporary prefix and builds the examples against the installed
# package as integrators do: the C example with pkg-config (msgforge), the C++ example with
# pkg-config (msgforge-cxx), and both again with find_package(msgforge) alone. Runs each
# and checks what it prints.
#   install_test.sh <build dir> <examples dir> <host project dir> <C compiler> <C++ compiler>
#                   [<the build's C flags>]
# The build's flags are the sanitizers of an instrumented build: programs that load its
# library must carry the same runtime.
set -euo pipefail
build=$1 examples=$2 host=$3 cc=$4 cxx=$5
read -r -a flags <<<"${6:-}"
prefix=$(mktemp -d)
runtime=$(mktemp -d)
trap 'rm -rf "$prefix" "$runtime"' EXIT

fail() {
  echo "install_test: error: $*" >&2
  exit 1
}

# Runs a built example and compares what it prints.
expect_output() {
  local program=$1 expected=$2 out
  out=$("$program") || fail "$program ended with status $?"
  if [ "$out" != "$expected" ]; then
    printf 'install_test: error: %s printed:\n%s\n' "$program" "$out" >&2
    exit 1
  fi
}

# What a host runs with is the versioned shared library (and its package's documents);
# what a host is built with (headers, the unversioned link, package files) is not there.
cmake --install "$build" --component msgforge --prefix "$runtime" >/dev/null
named=$(cd "$runtime" && find . ! -type d -printf '%f\n' | sort | tr '\n' ' ')
case "$named" in
  *libmsgforge.so.1\ libmsgforge.so.1.0.0\ *) ;;
  *) fail "the runtime component lacks the shared library: $named" ;;
esac
for f in $named; do
  case "$f" in
    *.h | *.pc | *.a | *.cmake | libmsgforge.so) fail "the runtime component holds $f" ;;
  esac
done

for component in msgforge msgforge-dev; do
  cmake --install "$build" --component "$component" --prefix "$prefix" >/dev/null
done
pcdir=$(dirname "$(find "$prefix" -name msgforge.pc -print -quit)")
export PKG_CONFIG_PATH=$pcdir
libdir=$(pkg-config --variable=libdir msgforge)
export LD_LIBRARY_PATH=$libdir

message='message (21 bytes): 08 00 00 20 00 00 00 80 00 00 12 34 56 54 45 52 4D 30 30 30 31
type: 800
bit 11 (STAN, N (bcd)): 123456
bit 41 (Terminal ID, ANS): TERM0001'
expected_c="$message
RaiseErr false event: 99 ISO Format for Bit #5 not defined.
RaiseErr true status: 99 ISO Format for Bit #6 not defined."
expected_cxx="$message
RaiseErr false event: 90 Illegal value for ISO Field, Bit #2.
RaiseErr true error: 95 Message too short for ISO Field, Bit #41."

# pkg-config alone.
# shellcheck disable=SC2046  # pkg-config's flags are meant to split
"$cc" "${flags[@]}" -std=c99 -Wall -Wextra -Werror "$examples/iso0800.c" $(pkg-config --cflags --libs msgforge) \
  -o "$prefix/iso0800-c"
expect_output "$prefix/iso0800-c" "$expected_c"
# shellcheck disable=SC2046
"$cxx" "${flags[@]}" -std=c++17 -Wall -Wextra -Werror "$examples/iso0800.cpp" \
  $(pkg-config --cflags --libs msgforge-cxx) -o "$prefix/iso0800-cxx"
expect_output "$prefix/iso0800-cxx" "$expected_cxx"

# find_package alone: a project of its own, pointed only at the prefix.
cmake -S "$host" -B "$prefix/host" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS="${flags[*]}" -DCMAKE_CXX_FLAGS="${flags[*]}" \
  -DCMAKE_EXE_LINKER_FLAGS="${flags[*]}" \
  -DCMAKE_PREFIX_PATH="$prefix" -DMSGFORGE_EXAMPLES="$examples" >"$prefix/host.log" 2>&1 ||
  { cat "$prefix/host.log" >&2; fail "the host project did not configure"; }
cmake --build "$prefix/host" >>"$prefix/host.log" 2>&1 ||
  { cat "$prefix/host.log" >&2; fail "the host project did not build"; }
expect_output "$prefix/host/host_cxx" "$expected_cxx"
expect_output "$prefix/host/host_c" "$expected_c"

# The installed package files stand alone: no path into the build or source tree.
source_root=$(cd "$examples/../.." && pwd)
named=$(grep -rlF -e "$build" -e "$source_root" "$prefix/include" "$pcdir" "$prefix"/lib*/cmake || true)
[ -z "$named" ] || fail "installed files name the build or source tree: $named"
# Only the C interface is exported from the shared library.
if nm -D --defined-only "$libdir/libmsgforge.so" | awk '{print $3}' | grep -v '^msgforge_' | grep -q .; then
  echo "install_test: error: libmsgforge.so exports more than msgforge_*:" >&2
  nm -D --defined-only "$libdir/libmsgforge.so" | grep -v ' msgforge_' >&2
  exit 1
fi
echo "install_test: ok ($prefix)"
