#!/usr/bin/env bash
# The whole engine against curl, side by side in one run: N times the `interface` process
# for one caret-tilde request, and N times `curl` posting the same SOAP body with the same
# headers to the same sandbox authorizer, alternating. Prints the median and mean wall time
# of each and their ratio (target: the engine within 1.5x of curl); the median is the
# figure to read on a busy machine.
#   engine/bench/bench.sh [BUILD_DIR] [N]      defaults: build 200
# Needs the targets interface, sandbox-authorizer and orva-reg built in BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-200}
bin=$(cd "$build/bin" && pwd)

. scripts/lib/sandbox.sh
tmp=$(mktemp -d)
cleanup() {
  stop_sandbox
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/inst" "$tmp/in" "$tmp/out" "$tmp/record" "$tmp/run"
cp "$bin/WSConfig.ini" "$tmp/inst/"
export ORVA_INSTALL_DIR="$tmp/inst" ORVA_REGISTRY="$tmp/registry.db" ORVA_RUNTIME_DIR="$tmp/run"

start_sandbox "$bin" "$tmp/sandbox.out" --record "$tmp/record"
url=$sandbox_url
pagina=/autorizadortrxseg/autorizador.asmx
"$bin/orva-reg" add 'HKLM\SOFTWARE\ORVA\INTERFACE' /v hosts /d "$url" /f >/dev/null
"$bin/orva-reg" add 'HKLM\SOFTWARE\ORVA\INTERFACE' /v pagina /d "$pagina" /f >/dev/null

request='^B02~0001^B03~020000^B11~000001'
answer="$tmp/out/a.txt"

# A request written a while ago: the engine takes it at once (it waits for one that changed
# in the last half second).
drop() {
  printf '%s\r\n' "$request" >"$tmp/in/a.txt"
  touch -d '-2 seconds' "$tmp/in/a.txt"
}

# One engine run first: what it posted is what curl will post.
drop
"$bin/interface" "$tmp/in/a.txt,$answer"
[ -s "$answer" ] || { echo "bench: error: the engine wrote no answer" >&2; exit 1; }
first=$(ls "$tmp/record"/*.req | head -n 1)
awk 'f { print; next } /^$/ { f = 1 }' ORS= "$first" >"$tmp/body.xml"
soap_action=$(grep -i '^SOAPAction: ' "$first" | head -n 1 | cut -d' ' -f2-)

engine_times=()
curl_times=()
for _ in $(seq "$runs"); do
  drop
  t0=$EPOCHREALTIME
  "$bin/interface" "$tmp/in/a.txt,$answer"
  t1=$EPOCHREALTIME
  curl -s -o /dev/null -X POST -H 'Content-Type: text/xml; charset=utf-8' \
    -H "SOAPAction: $soap_action" --data-binary @"$tmp/body.xml" "$url$pagina"
  t2=$EPOCHREALTIME
  engine_times+=($((${t1/./} - ${t0/./})))
  curl_times+=($((${t2/./} - ${t1/./})))
done

# Median and mean of microsecond counts, one per line.
stats() { sort -n | awk '{ v[NR] = $1; s += $1 } END {
  m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "%.3f %.3f\n", m / 1000, s / NR / 1000 }'; }
read -r engine_median engine_mean < <(printf '%s\n' "${engine_times[@]}" | stats)
read -r curl_median curl_mean < <(printf '%s\n' "${curl_times[@]}" | stats)

awk -v em="$engine_median" -v ea="$engine_mean" -v cm="$curl_median" -v ca="$curl_mean" \
    -v n="$runs" 'BEGIN {
  printf "interface: %d runs, median %.2f ms, mean %.2f ms\n", n, em, ea
  printf "curl:      %d runs, median %.2f ms, mean %.2f ms\n", n, cm, ca
  printf "ratio interface/curl: median %.2f, mean %.2f (target 1.5 or less)\n", em / cm, ea / ca
}'
