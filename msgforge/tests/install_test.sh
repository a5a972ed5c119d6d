#!/usr/bin/env bash
# Installs msgforge into a temporary prefix, builds the C example against the installed
# package with pkg-config alone, runs it and checks what it prints.
#   install_test.sh <build dir> <example source> <C compiler>
set -euo pipefail
build=$1 example=$2 cc=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --component msgforge --prefix "$prefix" >/dev/null
pcdir=$(dirname "$(find "$prefix" -name msgforge.pc -print -quit)")
export PKG_CONFIG_PATH=$pcdir
libdir=$(pkg-config --variable=libdir msgforge)

# shellcheck disable=SC2046  # pkg-config's flags are meant to split
"$cc" -std=c99 -Wall -Wextra -Werror "$example" $(pkg-config --cflags --libs msgforge) \
  -o "$prefix/iso0800"
LD_LIBRARY_PATH=$libdir "$prefix/iso0800" >"$prefix/out.txt"

expected='message (21 bytes): 08 00 00 20 00 00 00 80 00 00 12 34 56 54 45 52 4D 30 30 30 31
type: 800
bit 11 (STAN, N (bcd)): 123456
bit 41 (Terminal ID, ANS): TERM0001
RaiseErr false event: 99 ISO Format for Bit #5 not defined.
RaiseErr true status: 99 ISO Format for Bit #6 not defined.'
if [ "$(cat "$prefix/out.txt")" != "$expected" ]; then
  echo "install_test: error: the installed example printed:" >&2
  cat "$prefix/out.txt" >&2
  exit 1
fi
# Only the C interface is exported.
if nm -D --defined-only "$libdir/libmsgforge.so" | awk '{print $3}' | grep -v '^msgforge_' | grep -q .; then
  echo "install_test: error: libmsgforge.so exports more than msgforge_*:" >&2
  nm -D --defined-only "$libdir/libmsgforge.so" | grep -v ' msgforge_' >&2
  exit 1
fi
echo "install_test: ok ($prefix)"
