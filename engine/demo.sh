#!/usr/bin/env bash
# The engine on its own, as the launcher starts it: sets up and builds what it needs,
# starts the sandbox authorizer on a free loopback port, points a fresh settings store at
# it, drops one caret-tilde and one XML request file, runs the engine on each and prints
# what went in and what came back. Everything lives in a temporary folder that is removed
# at the end (KEEP=1 keeps it).
#   engine/demo.sh             BUILD_DIR=build-x engine/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BUILD_DIR:-build}
echo "demo: building interface, sandbox-authorizer and orva-reg in $build/"
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target interface sandbox-authorizer orva-reg >/dev/null
bin=$(cd "$build/bin" && pwd)

. scripts/lib/sandbox.sh
work=$(mktemp -d)
finish() {
  if [ -n "${sandbox_pid:-}" ]; then
    stop_sandbox
    echo "demo: sandbox authorizer stopped"
  fi
  if [ "${KEEP:-0}" = 1 ]; then echo "demo: files kept in $work"; else rm -rf "$work"; fi
}
trap finish EXIT

# A fresh installation (the engine and its SOAP template) and a fresh settings store.
mkdir -p "$work/install" "$work/in" "$work/out" "$work/run"
cp "$bin/interface" "$bin/WSConfig.ini" "$work/install/"
export ORVA_REGISTRY="$work/registry.db" ORVA_RUNTIME_DIR="$work/run"

start_sandbox "$bin" "$work/sandbox.out"
url=$sandbox_url
echo "demo: sandbox authorizer listening at $url"

key='HKLM\SOFTWARE\ORVA\INTERFACE'
"$bin/orva-reg" add "$key" /v hosts /d "$url" /f >/dev/null
"$bin/orva-reg" add "$key" /v pagina /d /autorizadortrxseg/autorizador.asmx /f >/dev/null
"$bin/orva-reg" add "$key" /v debug /d Y /f >/dev/null
echo "demo: settings store $ORVA_REGISTRY:"
"$bin/orva-reg" query "$key" | sed 's/^/    /'

printf '%s\r\n' '^B02~0123^B03~020000^B04~000000001500^B41~T0000001^B61~PRUEBA' \
  >"$work/in/terminal1.txt"
printf '%s\r\n' '<MensajeADESFA>' '<EncabezadoMensaje><TipoMsj>200</TipoMsj>' \
  '<Terminal><Tipo>PC</Tipo><Numero>1</Numero></Terminal></EncabezadoMensaje>' \
  '</MensajeADESFA>' >"$work/in/terminal2.txt"

for t in 1 2; do
  request="$work/in/terminal$t.txt"
  answer="$work/out/terminal$t.txt"
  echo
  echo "== request $request"
  sed 's/\r$//; s/^/    /' "$request"
  echo "== interface $request,$answer"
  rc=0
  "$work/install/interface" "$request,$answer" || rc=$?
  echo "   exit code $rc; request file $( [ -e "$request" ] && echo 'still there' || echo 'consumed')"
  echo "== answer $answer"
  if [ -e "$answer" ]; then sed 's/\r$//; s/^/    /' "$answer"; else echo "    (none)"; fi
done

echo
echo "== engine log ($work/install/Log/)"
cat "$work"/install/Log/*.log | sed 's/\r$//; s/^/    /'
