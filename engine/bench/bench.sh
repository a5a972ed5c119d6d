#!/usr/bin/env bash
# The whole engine against curl, side by side in one run, against the same sandbox
# authorizer with the same SOAP body and headers:
#   1. a caret-tilde request of about 1 KB, N times each, alternating: median and mean wall
#      time of each process and their ratio (target: the engine within 1.2x of curl; the
#      median is the figure to read on a busy machine);
#   2. a caret-tilde request of 10 MB in lines of 1,000 characters, L times each,
#      alternating: CPU time (user + system) and peak resident memory of each process,
#      from the kernel's account of the child (build/bench/recursos); targets: the engine's
#      CPU within 1.5x of curl's, its peak memory within 2x.
#   engine/bench/bench.sh [BUILD_DIR] [N] [L]      defaults: build 200 10
# Needs the targets interface, sandbox-authorizer, orva-reg and recursos built in BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-200}
grandes=${3:-10}
bin=$(cd "$build/bin" && pwd)
recursos=$(cd "$build/bench" && pwd)/recursos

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

# About 1 KB, as a real authorization with its items.
request="^B02~0001^B03~020000^B11~000001^X01~$(printf 'ITEM%04d' $(seq 120))"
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
    -v n="$runs" -v b="${#request}" 'BEGIN {
  printf "request of %d bytes:\n", b
  printf "  interface: %d runs, median %.2f ms, mean %.2f ms\n", n, em, ea
  printf "  curl:      %d runs, median %.2f ms, mean %.2f ms\n", n, cm, ca
  printf "  ratio interface/curl: median %.2f, mean %.2f (target 1.2 or less)\n", em / cm, ea / ca
}'

# The same request's CPU time: what is left of the gap once the waits for the disk (the
# journal's and the answer's flushes) are out of the figure.
small_engine_cpu=(); small_curl_cpu=()
for _ in $(seq $(((runs + 3) / 4))); do
  drop
  read -r cpu _ rc < <("$recursos" "$bin/interface" "$tmp/in/a.txt,$answer")
  small_engine_cpu+=("$cpu")
  read -r cpu _ rc < <("$recursos" "$(command -v curl)" -s -o /dev/null -X POST \
    -H 'Content-Type: text/xml; charset=utf-8' -H "SOAPAction: $soap_action" \
    --data-binary @"$tmp/body.xml" "$url$pagina")
  small_curl_cpu+=("$cpu")
done
read -r secpu _ < <(printf '%s\n' "${small_engine_cpu[@]}" | stats)
read -r sccpu _ < <(printf '%s\n' "${small_curl_cpu[@]}" | stats)
awk -v e="$secpu" -v c="$sccpu" -v n="${#small_engine_cpu[@]}" 'BEGIN {
  printf "  CPU, %d runs each (medians): interface %.2f ms, curl %.2f ms, ratio %.2f\n", n, e, c, e / c
}'

# ---- 2. A request of 10 MB ----
[ "$grandes" -gt 0 ] || exit 0
grande="$tmp/grande.txt"
awk 'BEGIN { l = sprintf("%1000s", ""); gsub(/ /, "A", l)
  printf "^B02~0001^B03~020000^B11~000001^X01~"
  for (i = 0; i < 10000; i++) printf "%s\r\n", l }' >"$grande"
drop_grande() {
  cp "$grande" "$tmp/in/a.txt"
  touch -d '-2 seconds' "$tmp/in/a.txt"
}
rm -f "$tmp/record"/*
drop_grande
"$bin/interface" "$tmp/in/a.txt,$answer"
first=$(ls "$tmp/record"/*.req | head -n 1)
awk 'f { print; next } /^$/ { f = 1 }' ORS= "$first" >"$tmp/grande.xml"
rm -f "$tmp/record"/*
[ "$(stat -c %s "$tmp/grande.xml")" -gt 10000000 ] ||
  { echo "bench: error: the engine did not post the whole 10 MB request" >&2; exit 1; }

engine_cpu=(); engine_rss=(); curl_cpu=(); curl_rss=()
for _ in $(seq "$grandes"); do
  drop_grande
  read -r cpu rss rc < <("$recursos" "$bin/interface" "$tmp/in/a.txt,$answer")
  [ "$rc" = 0 ] || { echo "bench: error: the engine ended with $rc" >&2; exit 1; }
  engine_cpu+=("$cpu"); engine_rss+=("$rss")
  rm -f "$tmp/record"/*
  read -r cpu rss rc < <("$recursos" "$(command -v curl)" -s -o /dev/null -X POST \
    -H 'Content-Type: text/xml; charset=utf-8' -H "SOAPAction: $soap_action" \
    --data-binary @"$tmp/grande.xml" "$url$pagina")
  [ "$rc" = 0 ] || { echo "bench: error: curl ended with $rc" >&2; exit 1; }
  curl_cpu+=("$cpu"); curl_rss+=("$rss")
  rm -f "$tmp/record"/*
done
read -r ecpu _ < <(printf '%s\n' "${engine_cpu[@]}" | stats)
read -r erss _ < <(printf '%s\n' "${engine_rss[@]}" | stats)
read -r ccpu _ < <(printf '%s\n' "${curl_cpu[@]}" | stats)
read -r crss _ < <(printf '%s\n' "${curl_rss[@]}" | stats)
# stats divides by 1000: CPU in ms, memory in MB.
awk -v ec="$ecpu" -v er="$erss" -v cc="$ccpu" -v cr="$crss" -v n="$grandes" 'BEGIN {
  printf "request of 10 MB (%d runs each, medians):\n", n
  printf "  interface: CPU %.1f ms, peak memory %.1f MB\n", ec, er
  printf "  curl:      CPU %.1f ms, peak memory %.1f MB\n", cc, cr
  printf "  ratio interface/curl: CPU %.2f (target 1.5 or less), peak memory %.2f (target 2 or less)\n",
    ec / cc, er / cr
}'
