#!/usr/bin/env bash
# The integrator components as an integrator gets them: each installed into a scratch prefix
# with `cmake --install --component`, the C examples built with pkg-config alone and again,
# with a C++ host, with find_package alone; then run against the sandbox transaction
# endpoint, directly and through a real tinyproxy, on an archive, and with msgforge. The
# Python ctypes example runs too when python3 is there.
#   install_test.sh <build dir> <source dir> <C compiler> <C++ compiler> [<the build's C flags>]
# The build's flags are the sanitizers of an instrumented build: programs that load its
# libraries must carry the same runtime.
set -euo pipefail
build=$1 source=$2 cc=$3 cxx=$4
read -r -a flags <<<"${5:-}"
bin=$build/bin
scratch=$(mktemp -d)
prefix=$scratch/prefix
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "install_test: error: $*" >&2
  exit 1
}
# Waits up to 10 s for a file to hold a line matching a pattern.
wait_line() {
  local file=$1 pattern=$2
  for _ in $(seq 100); do
    grep -q "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "$file: no line matching $pattern: $(cat "$file" 2>/dev/null)"
}
# Runs a command (bounded) and checks that its output holds every expected line.
expect() {
  local want=$1
  shift
  local out status=0
  out=$(timeout 30 "$@" 2>&1) || status=$?
  while IFS= read -r line; do
    grep -qxF -- "$line" <<<"$out" || fail "$* (status $status) printed:
$out
expected the line: $line"
  done <<<"$want"
  echo "$out"
}

# ---- Install each component on its own ----
for component in orva-conexiones orva-conexiones-dev orva-webpost orva-webpost-dev orva-cunzip \
  orva-cunzip-dev msgforge msgforge-dev; do
  cmake --install "$build" --component "$component" --prefix "$prefix" >/dev/null
done
for f in include/orva/conexiones.h include/orva/webpost.h include/orva/cunzip.h \
  include/msgforge.h; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
pcdir=$(dirname "$(find "$prefix" -name orva-conexiones.pc -print -quit)")
libdir=$(cd "$pcdir/.." && pwd)
export PKG_CONFIG_PATH=$pcdir
export LD_LIBRARY_PATH=$libdir

# Only each library's C interface is exported.
for pair in conexiones:orva_conectar_ webpost:orva_webpost_ cunzip:orva_cunzip_; do
  lib=$libdir/liborva-${pair%%:*}.so
  [ -e "$lib.1" ] || fail "$lib.1 is not installed"
  extra=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v "^${pair#*:}" || true)
  [ -z "$extra" ] || fail "$lib exports more than ${pair#*:}*: $extra"
done
# The installed package files stand alone: no path into the build or source tree.
named=$(grep -rlF -e "$build" -e "$source" "$prefix/include" "$pcdir" "$libdir/cmake" || true)
[ -z "$named" ] || fail "installed files name the build or source tree: $named"

# ---- Build with pkg-config alone ----
examples=$scratch/examples
mkdir -p "$examples"
cp "$source/conexiones/examples/trx.c" "$source/webpost/examples/post.c" \
  "$source/common/unzip/examples/listar.c" "$source/msgforge/examples/iso0800.c" "$examples/"
# shellcheck disable=SC2046  # pkg-config's flags are meant to split
"$cc" "${flags[@]}" -std=c99 -Wall -Wextra -Werror -pedantic "$examples/trx.c" \
  $(pkg-config --cflags --libs orva-conexiones) -o "$scratch/trx"
# shellcheck disable=SC2046
"$cc" "${flags[@]}" -std=c99 -Wall -Wextra -Werror -pedantic "$examples/post.c" \
  $(pkg-config --cflags --libs orva-webpost) -o "$scratch/post"
# shellcheck disable=SC2046
"$cc" "${flags[@]}" -std=c99 -Wall -Wextra -Werror -pedantic "$examples/listar.c" \
  $(pkg-config --cflags --libs orva-cunzip) -o "$scratch/listar"
# shellcheck disable=SC2046
"$cc" "${flags[@]}" -std=c99 -Wall -Wextra -Werror "$examples/iso0800.c" \
  $(pkg-config --cflags --libs msgforge) -o "$scratch/iso"

# ---- Build with find_package alone ----
cmake -S "$source/conexiones/tests/install_host" -B "$scratch/host" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS="${flags[*]}" -DCMAKE_CXX_FLAGS="${flags[*]}" \
  -DCMAKE_EXE_LINKER_FLAGS="${flags[*]}" \
  -DCMAKE_PREFIX_PATH="$prefix" -DORVA_EXAMPLES="$examples" >"$scratch/host.log" 2>&1 ||
  { cat "$scratch/host.log" >&2; fail "the host project did not configure"; }
cmake --build "$scratch/host" >>"$scratch/host.log" 2>&1 ||
  { cat "$scratch/host.log" >&2; fail "the host project did not build"; }

# ---- A scratch installation of the suite, its settings written with orva-reg ----
inst=$scratch/orva
mkdir -p "$inst"
export ORVA_INSTALL_DIR=$inst ORVA_REGISTRY=$inst/registry.db
unset https_proxy HTTPS_PROXY http_proxy all_proxy ALL_PROXY
export no_proxy='*'  # a named proxy is used all the same
reg() { "$bin/orva-reg" add "HKLM\\SOFTWARE\\ORVA\\$1" /v "$2" /d "$3" /f >/dev/null; }
reg INTERFACE debug Y
reg "APLICACIONES\\CLIGENER" uProxy usuario
reg "APLICACIONES\\CLIGENER" pProxy "$("$bin/orva-reg" scramble secreto-del-proxy)"

# ---- The sandbox transaction endpoint and tinyproxy ----
"$bin/sandbox-transactions" --http 0 --https 0 --cert-out "$scratch/ca.pem" >"$scratch/trx.out" 2>&1 &
pids+=($!)
wait_line "$scratch/trx.out" '^https://'
http_url=$(grep '^http://' "$scratch/trx.out")
https_url=$(grep '^https://' "$scratch/trx.out")
https_port=${https_url##*:}
export SSL_CERT_FILE=$scratch/ca.pem

proxy_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null ||
  echo $((20000 + RANDOM % 20000)))
cat >"$scratch/tinyproxy.conf" <<EOF
Port $proxy_port
Listen 127.0.0.1
Timeout 30
LogLevel Connect
BasicAuth usuario secreto-del-proxy
ConnectPort $https_port
EOF
[ "$(id -u)" = 0 ] && printf 'User nobody\nGroup nogroup\n' >>"$scratch/tinyproxy.conf"
chmod 755 "$scratch"
/usr/bin/tinyproxy -d -c "$scratch/tinyproxy.conf" >"$scratch/tinyproxy.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$proxy_port") 2>/dev/null && break
  sleep 0.1
done

aprobada='answer (50 bytes): ^TMSG~210^B02~0001^B11~000042^B39~00^T22~APROBADA^'
trx='^B02~0001^B11~000042^TMSG~200'

# ---- Run: a transaction directly, both builds ----
reg "APLICACIONES\\CLIGENER" UsoProxy False
for program in "$scratch/trx" "$scratch/host/host_trx"; do
  expect "$aprobada
desenlace: 0" "$program" "$http_url/autorizador/trx.asp" 5 "$trx"
done
# No answer: the time-out answer, its exit status and its cause.
out=$(expect 'answer (33 bytes): ^B39~133^T22~Supero el time out ^
desenlace: 1' "$scratch/trx" "$http_url/trx" 1 '^B02~0001^SBX~delay=3000')
grep -q '^causa: timeout: ' <<<"$out" || fail "no cause for the time-out answer: $out"

# ---- Run: the same through tinyproxy (the settings choose the path) ----
reg "APLICACIONES\\CLIGENER" UsoProxy True
reg "APLICACIONES\\CLIGENER" dProxy "127.0.0.1:$proxy_port"
framed=$(printf 'answer (53 bytes): \v^TMSG~210^B02~0001^B11~000042^B39~00^T22~APROBADA^\034\r')
for program in "$scratch/trx" "$scratch/host/host_trx"; do
  expect "$framed
desenlace: 0" "$program" "$https_url/autorizador/trx.asp" 5 "$trx"
done
grep -q "CONNECT 127.0.0.1:$https_port" "$scratch/tinyproxy.log" ||
  fail "the proxy path did not go through tinyproxy: $(cat "$scratch/tinyproxy.log")"
log=$(cat "$inst"/Logs/Conexiones_log*.log)
grep -q 'envio con proxy' <<<"$log" || fail "the control's log has no proxy send: $log"
! grep -q 'secreto-del-proxy' <<<"$log" || fail "the proxy's password is in the log"

# ---- webpost alone, directly and through the proxy ----
for program in "$scratch/post" "$scratch/host/host_post"; do
  expect 'answer (53 bytes): '"${framed#answer (53 bytes): }" \
    "$program" "$https_url/trx" "  $trx"
  expect 'answer (53 bytes): '"${framed#answer (53 bytes): }" \
    "$program" "$https_url/trx" "  $trx" "127.0.0.1:$proxy_port" usuario secreto-del-proxy
done

# ---- An archive listed ----
mkdir -p "$scratch/zip/sub/dir"
printf 'hola\n' >"$scratch/zip/a.txt"
printf 'x\n' >"$scratch/zip/sub/dir/file.txt"
(cd "$scratch/zip" && /usr/bin/zip -q t.zip a.txt sub/dir/file.txt)
for program in "$scratch/listar" "$scratch/host/host_listar"; do
  out=$(expect '2 entries
entry 3: 9 Subscript out of range: entry 3 of 2' "$program" "$scratch/zip/t.zip")
  grep -q '^a.txt 5 ' <<<"$out" || fail "listing: $out"
  grep -q '^sub\\dir\\file.txt 2 ' <<<"$out" || fail "listing: $out"
done

# ---- An ISO message built with msgforge, and a C++ host sending one directly ----
reg "APLICACIONES\\CLIGENER" UsoProxy False
for program in "$scratch/iso" "$scratch/host/host_iso"; do
  expect 'type: 800
bit 11 (STAN, N (bcd)): 123456' "$program" >/dev/null
done
expect 'answer: ^TMSG~210^B02~0001^B11~123456^B39~00^T22~APROBADA^' \
  "$scratch/host/host_cxx" "$http_url/trx" >/dev/null

# ---- From Python, with ctypes ----
# (An instrumented library needs its sanitizer's runtime loaded first: gcc's comes as a
# shared library it names, clang's is linked into the programs, so the build's flags tell.)
if [ "${#flags[@]}" -gt 0 ] || ldd "$libdir/liborva-conexiones.so.1" | grep -q 'lib[at]san'; then
  echo "install_test: an instrumented build: the ctypes example was not run"
elif command -v python3 >/dev/null; then
  expect "$aprobada
desenlace: 0 (respuesta)" python3 "$source/conexiones/examples/trx.py" \
    "$http_url/autorizador/trx.asp" 5 "$trx" "$libdir/liborva-conexiones.so.1" >/dev/null
else
  echo "install_test: python3 is not here: the ctypes example was not run"
fi

# ---- Inside a host, without ORVA_INSTALL_DIR: the installed suite, not the host's folder ----
# The package's folders (/opt/orva, its state in /var/lib/orva, its logs in /var/log/orva)
# are scratch folders mounted there in a namespace of the test's own.
if unshare -m true 2>/dev/null; then
  opt=$scratch/opt var=$scratch/var
  mkdir -p "$opt/orva" "$var/lib/orva" "$var/log/orva"
  cp "$inst/registry.db" "$var/lib/orva/registry.db"
  (
    unset ORVA_INSTALL_DIR ORVA_REGISTRY
    unshare -m bash -c 'mount --bind "$1" /opt && mount --bind "$2" /var && "$3" "$4" 5 "$5"' _ \
      "$opt" "$var" "$scratch/trx" "$http_url/trx" "$trx" >"$scratch/opt.out" 2>&1
  ) || fail "inside a host: $(cat "$scratch/opt.out")"
  ls "$var"/log/orva/Conexiones_log*.log >/dev/null 2>&1 ||
    fail "inside a host the log is not in the installed suite's log folder"
  [ ! -e "$scratch/Logs" ] || fail "inside a host the log went beside the host program"
else
  echo "install_test: no mount namespace here: the installed default was not checked"
fi

echo "install_test: ok"
