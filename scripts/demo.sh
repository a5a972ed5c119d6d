#!/usr/bin/env bash
# The suite's main job as its users run it: two terminals configured, their request files
# dropped, and one launcher tick (`launcher --once`) that starts the engine for each and
# waits for it; then the answers are printed. Then terminal 1 again with the authorizer out
# of reach: no answer, the request is stored for reversal, and the next tick sends the
# reversal (message type 400) once the authorizer is back. The authorizer is the local sandbox on a free
# loopback port. Everything lives in a temporary folder that is removed at the end
# (KEEP=1 keeps it).
#   scripts/demo.sh            BUILD_DIR=build-x scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BUILD_DIR:-build}
echo "demo: building launcher, interface, sandbox-authorizer and orva-reg in $build/"
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target launcher interface sandbox-authorizer orva-reg >/dev/null
bin=$(cd "$build/bin" && pwd)

. scripts/lib/sandbox.sh
work=$(mktemp -d)
finish() {
  if [ -n "${sandbox_pid:-}" ]; then
    stop_sandbox
  fi
  if [ "${KEEP:-0}" = 1 ]; then echo "demo: files kept in $work"; else rm -rf "$work"; fi
}
trap finish EXIT

# A fresh installation (launcher, engine, SOAP template) and a fresh settings store.
install="$work/install"
mkdir -p "$install" "$work/run"
cp "$bin/launcher" "$bin/interface" "$bin/WSConfig.ini" "$install/"
export ORVA_REGISTRY="$work/registry.db" ORVA_USER_REGISTRY="$work/user.db"
export ORVA_RUNTIME_DIR="$work/run" DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM=

mkdir -p "$work/recibidos"
start_sandbox "$bin" "$work/sandbox.out" --record "$work/recibidos"
url=$sandbox_url
echo "demo: sandbox authorizer listening at $url"

reg() { "$bin/orva-reg" add "HKLM\\SOFTWARE\\ORVA\\$1" /v "$2" /d "$3" /f >/dev/null; }
reg INTERFACE hosts "$url"
reg INTERFACE pagina /autorizadortrxseg/autorizador.asmx
reg INTERFACE CantidadTotal 2
for t in 1 2; do
  mkdir -p "$work/terminal$t"
  reg "INTERFACE\\DIRECTORIO$t" DirEntrada "$work/terminal$t/pedido.txt"
  reg "INTERFACE\\DIRECTORIO$t" DirSalida "$work/terminal$t/respuesta.txt"
  reg "INTERFACE\\DIRECTORIO$t" DirReversas "$work/terminal$t/Reversa.txt"
  reg "INTERFACE\\DIRECTORIO$t" DirReversasRta "$work/terminal$t/reversaRta.txt"
done
# The updater is not part of this demo: its addresses are set and today's run is done.
reg 'APLICACIONES\ACTUALIZADOR\INTERFACE' direccion https://127.0.0.1:1/
reg 'APLICACIONES\ACTUALIZADOR\INTERFACE' direccionVerificador actRemota/Integracion
reg LAUNCHER corridaDiaria "$(date +%-d/%-m/%Y)"
echo "demo: settings store $ORVA_REGISTRY:"
"$bin/orva-reg" query 'HKLM\SOFTWARE\ORVA' /s | sed 's/^/    /'

printf '%s\r\n' '^B02~0123^B03~020000^B04~000000001500^B41~T0000001^B61~PRUEBA' \
  >"$work/terminal1/pedido.txt"
printf '%s\r\n' '<MensajeADESFA>' '<EncabezadoMensaje><TipoMsj>200</TipoMsj>' \
  '<Terminal><Tipo>PC</Tipo><Numero>2</Numero></Terminal></EncabezadoMensaje>' \
  '</MensajeADESFA>' >"$work/terminal2/pedido.txt"
for t in 1 2; do
  echo "== terminal $t request $work/terminal$t/pedido.txt"
  sed 's/\r$//; s/^/    /' "$work/terminal$t/pedido.txt"
done

echo
echo "== $install/launcher --once"
rc=0
"$install/launcher" --once || rc=$?
echo "   exit code $rc"

for t in 1 2; do
  request="$work/terminal$t/pedido.txt"
  answer="$work/terminal$t/respuesta.txt"
  echo
  echo "== terminal $t: request file $( [ -e "$request" ] && echo 'still there' || echo 'consumed')"
  echo "== answer $answer"
  if [ -e "$answer" ]; then sed 's/\r$//; s/^/    /' "$answer"; else echo "    (none)"; fi
done

echo
echo "== terminal 1 again, with the authorizer out of reach (nobody listens on port 9)"
reg INTERFACE hosts http://127.0.0.1:9
printf '%s\r\n' '^B02~0123^B03~020000^B04~000000002500^B41~T0000001^B61~SEGUNDA' \
  >"$work/terminal1/pedido.txt"
rm -f "$work/terminal1/respuesta.txt"
rc=0
"$install/launcher" --once || rc=$?
echo "   exit code $rc; answer file: $( [ -e "$work/terminal1/respuesta.txt" ] && echo 'written' || echo 'none (time-out)')"
echo "== stored for reversal ($install/colaReversas/)"
for f in "$install"/colaReversas/*.reversa; do
  echo "    $(basename "$f"): $(tr -d '\r' <"$f")"
  echo "      goes to $(sed 's/^destino=//' "${f%.reversa}.destino")"
done

echo
echo "== the authorizer is back: the next tick sends the reversal"
reg INTERFACE hosts "$url"
rc=0
"$install/launcher" --once || rc=$?
echo "   exit code $rc; $work/terminal1/Reversa.txt $( [ -e "$work/terminal1/Reversa.txt" ] && echo 'still there' || echo 'consumed')"
last=$(ls "$work/recibidos"/*.msg | tail -n 1)
echo "== the authorizer's last message ($(basename "$last"))"
echo "    $(cat "$last")"

echo
echo "== launcher log ($install/Log/)"
cat "$install"/Log/Launcher_Log_*.log | sed 's/\r$//; s/^/    /'

echo
echo "== what an operator sees: $install/launcher --status"
"$install/launcher" --status | sed 's/^/    /' || true
