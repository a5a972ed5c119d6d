#!/usr/bin/env bash
# A build whose deployment profile names the local sandbox servers (fixed loopback ports):
# the engine and the updater reach them with no address in their settings at all. The
# main build keeps the default profile, whose reserved addresses reach nobody (its tests
# show that side).
#   scripts/test.d/perfil.sh <main build dir>
set -euo pipefail
main_build=${1:?usage: perfil.sh <main build dir>}
src=$(cd "$(dirname "$0")/../.." && pwd)
dir="${main_build%/}-perfil"
aut_port=${PERFIL_PUERTO_AUTORIZADOR:-47801}
upd_port=${PERFIL_PUERTO_ACTUALIZACIONES:-47802}

start=$SECONDS
cmake -S "$src" -B "$dir" -G Ninja -DORVA_BUILD_TESTS=OFF -DORVA_BUILD_BENCH=OFF \
  -DORVA_PERFIL_NOMBRE=sandbox \
  -DORVA_AUTORIZADOR="http://127.0.0.1:$aut_port" \
  -DORVA_ACTUALIZACIONES="https://127.0.0.1:$upd_port" >/dev/null
cmake --build "$dir" -j 2 --target interface actualizador sandbox-authorizer sandbox-updates \
  orva-reg >/dev/null
bin=$(cd "$dir/bin" && pwd)

work=$(mktemp -d)
pids=()
finish() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "perfil: FAILED: $*" >&2; exit 1; }

# Waits (bounded) for a program to print its first line.
wait_line() {
  for _ in $(seq 500); do [ -s "$1" ] && return 0; sleep 0.01; done
  fail "$2 did not start: $(cat "$1" 2>/dev/null)"
}

export ORVA_REGISTRY="$work/registry.db" ORVA_USER_REGISTRY="$work/user.db"
export ORVA_RUNTIME_DIR="$work/run" DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM=
mkdir -p "$work/run" "$work/inst" "$work/io" "$work/srv"

# The engine: nothing but the SOAP template beside it, and an empty settings store.
"$bin/sandbox-authorizer" --http "$aut_port" >"$work/aut.out" 2>&1 &
pids+=($!)
wait_line "$work/aut.out" sandbox-authorizer
cp "$bin/interface" "$bin/WSConfig.ini" "$work/inst/"
printf '%s\r\n' '^B02~0123^B03~020000^B04~000000001500' >"$work/io/pedido.txt"
ORVA_INSTALL_DIR="$work/inst" "$work/inst/interface" "$work/io/pedido.txt,$work/io/respuesta.txt" ||
  fail "interface exited with $?"
grep -q '\^B39~00\^T22~APROBADA\^' "$work/io/respuesta.txt" 2>/dev/null ||
  fail "the engine did not reach the profile's authorizer: $(cat "$work/io/respuesta.txt" 2>&1)"
echo "perfil: the engine reached the profile's authorizer http://127.0.0.1:$aut_port"

# The updater: its key named by Actualizador.ini, no "direccion" in it.
"$bin/sandbox-updates" "$work/srv" "$upd_port" "$work/cert.pem" >"$work/upd.out" 2>"$work/upd.err" &
pids+=($!)
wait_line "$work/upd.out" sandbox-updates
cp "$bin/actualizador" "$work/inst/"
printf '[PathO],SOFTWARE\\ORVA\\APLICACIONES\\ACTUALIZADOR\\INTERFACE\r\n' >"$work/inst/Actualizador.ini"
rc=0
ORVA_INSTALL_DIR="$work/inst" SSL_CERT_FILE="$work/cert.pem" no_proxy='*' \
  "$work/inst/actualizador" x >/dev/null 2>&1 || rc=$?
grep -q 'archivos.asp' "$work/upd.err" ||
  fail "the updater (exit $rc) did not reach the profile's update server: $(cat "$work"/inst/Log/* 2>/dev/null)"
echo "perfil: the updater reached the profile's update server https://127.0.0.1:$upd_port"
echo "perfil: done in $((SECONDS - start)) s"
