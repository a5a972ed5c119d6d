#!/usr/bin/env bash
# How soon a request is taken, and what the launcher costs at idle, with its request
# folders watched:
#   1. "intervalo" 20000: N times a request file written into a terminal's folder, and the
#      time until the program the launcher starts for it is running (a stand-in for the
#      engine that notes the time it starts, so only the launcher's part is measured; the
#      engine itself then waits half a second for the file to be still). Target: under
#      200 ms. Before the watch this was up to the interval (20 s, 10 s on average).
#   2. "intervalo" "2" (the editor's default, read as milliseconds): the launcher's CPU
#      time over S seconds at idle, as a share of one core. Target: under 1 %.
#   launcher/bench/recogida.sh [BUILD_DIR] [N] [S]      defaults: build 50 10
# Needs the targets launcher and orva-reg built in BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-50}
segundos=${3:-10}
bin=$(cd "$build/bin" && pwd)

tmp=$(mktemp -d)
launcher_pid=""
detener() {
  if [ -n "$launcher_pid" ]; then
    kill "$launcher_pid" 2>/dev/null || true
    wait "$launcher_pid" 2>/dev/null || true
    launcher_pid=""
  fi
}
cleanup() {
  detener
  rm -rf "$tmp"
}
trap cleanup EXIT

inst=$tmp/inst
mkdir -p "$inst/Log" "$tmp/t1" "$tmp/run"
export ORVA_INSTALL_DIR="$inst" ORVA_REGISTRY="$tmp/registry.db" ORVA_RUNTIME_DIR="$tmp/run"
export ORVA_USER_REGISTRY="$tmp/user.db"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# The stand-in engine: the moment it runs.
cat >"$inst/marca" <<'GUION'
#!/bin/bash
echo "$EPOCHREALTIME" >>"$ORVA_INSTALL_DIR/iniciados"
GUION
chmod +x "$inst/marca"

reg() { "$bin/orva-reg" add "HKLM\\SOFTWARE\\ORVA\\$1" /v "$2" /d "$3" /f >/dev/null; }
reg INTERFACE aplicacion 'marca '
reg INTERFACE CantidadTotal 1
reg 'INTERFACE\DIRECTORIO1' DirEntrada "$tmp/t1/pedido.txt"
reg 'INTERFACE\DIRECTORIO1' DirSalida "$tmp/t1/respuesta.txt"
reg 'INTERFACE\DIRECTORIO1' DirReversas "$tmp/t1/Reversa.txt"
reg 'INTERFACE\DIRECTORIO1' DirReversasRta "$tmp/t1/reversaRta.txt"
# No updater run at start: its addresses are there.
reg 'APLICACIONES\ACTUALIZADOR\INTERFACE' direccion https://upd.invalid/
reg 'APLICACIONES\ACTUALIZADOR\INTERFACE' direccionVerificador actRemota/Integracion

arrancar() {
  "$bin/launcher" --headless >"$tmp/launcher.out" 2>&1 &
  launcher_pid=$!
  for _ in $(seq 1000); do
    grep -qs 'carpetas de pedidos' "$inst"/Log/Launcher_Log_*.log && return 0
    sleep 0.01
  done
  echo "recogida: error: the launcher does not say it watches its folders" >&2
  cat "$inst"/Log/Launcher_Log_*.log >&2 || true
  exit 1
}

# ---- 1. From a request written to its engine started ----
reg INTERFACE intervalo 20000
arrancar
latencias=()
for i in $(seq "$runs"); do
  rm -f "$inst/iniciados"
  t0=$EPOCHREALTIME
  printf '^B02~0001^B03~000100^\r\n' >"$tmp/t1/pedido.txt"
  for _ in $(seq 2000); do
    [ -s "$inst/iniciados" ] && break
    sleep 0.001
  done
  [ -s "$inst/iniciados" ] || { echo "recogida: error: request $i not taken within 2 s" >&2; exit 1; }
  t1=$(head -n 1 "$inst/iniciados")
  latencias+=($((${t1/./} - ${t0/./})))
  rm -f "$tmp/t1/pedido.txt"
  sleep 0.05
done
detener

printf '%s\n' "${latencias[@]}" | sort -n | awk -v n="$runs" '{ v[NR] = $1 } END {
  m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "request written -> engine started (intervalo 20000), %d runs: median %.1f ms, max %.1f ms (target under 200 ms)\n",
    n, m / 1000, v[NR] / 1000 }'

# ---- 2. CPU at idle with "intervalo" "2" ----
reg INTERFACE intervalo 2
arrancar
ticks() { awk '{ print $14 + $15 }' "/proc/$launcher_pid/stat"; }
hz=$(getconf CLK_TCK)
c0=$(ticks)
t0=$EPOCHREALTIME
sleep "$segundos"
c1=$(ticks)
t1=$EPOCHREALTIME
grep -h 'se eleva a' "$inst"/Log/Launcher_Log_*.log | sed 's/^.*Launcher:/launcher log:/' || true
detener
awk -v c="$((c1 - c0))" -v hz="$hz" -v us="$((${t1/./} - ${t0/./}))" 'BEGIN {
  printf "launcher CPU at idle (intervalo \"2\"): %.2f %% of a core over %.1f s (target under 1 %%)\n",
    100 * c / hz / (us / 1e6), us / 1e6 }'
