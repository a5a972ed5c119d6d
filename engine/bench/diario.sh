#!/usr/bin/env bash
# What the in-flight journal costs: the whole engine process for one caret-tilde request,
# N times with its journal (build/bin/interface) and N times without it
# (build/bench/interface-sin-diario, the same engine reading and deleting the request as it
# did before the journal), alternating, against the same sandbox authorizer on loopback.
# Both write the answer the same safe way. Prints the median, mean and 10th percentile of
# each and how much slower the journal makes the engine (target: 10 % or less). On a machine
# busy writing other files every flush waits for their data too: the 10th percentile shows
# the engine's own cost best there.
#   engine/bench/diario.sh [BUILD_DIR] [N]      defaults: build 300
# Needs the targets interface, interface-sin-diario, sandbox-authorizer and orva-reg built.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-300}
bin=$(cd "$build/bin" && pwd)
bench=$(cd "$build/bench" && pwd)

. scripts/lib/sandbox.sh
tmp=$(mktemp -d)
cleanup() {
  stop_sandbox
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/inst" "$tmp/in" "$tmp/out" "$tmp/run"
cp "$bin/WSConfig.ini" "$tmp/inst/"
export ORVA_INSTALL_DIR="$tmp/inst" ORVA_REGISTRY="$tmp/registry.db" ORVA_RUNTIME_DIR="$tmp/run"

start_sandbox "$bin" "$tmp/sandbox.out"
"$bin/orva-reg" add 'HKLM\SOFTWARE\ORVA\INTERFACE' /v hosts /d "$sandbox_url" /f >/dev/null
"$bin/orva-reg" add 'HKLM\SOFTWARE\ORVA\INTERFACE' /v pagina \
  /d /autorizadortrxseg/autorizador.asmx /f >/dev/null

request='^B02~0001^B03~020000^B11~000001'
answer="$tmp/out/a.txt"
# A request written a while ago: the engine takes it at once (it waits for one that changed
# in the last half second).
drop() {
  printf '%s\r\n' "$request" >"$tmp/in/a.txt"
  touch -d '-2 seconds' "$tmp/in/a.txt"
}
one() {
  drop
  rm -f "$answer"
  local t0=$EPOCHREALTIME
  "$1" "$tmp/in/a.txt,$answer"
  local t1=$EPOCHREALTIME
  [ -s "$answer" ] || { echo "bench: error: $1 wrote no answer" >&2; exit 1; }
  echo $((${t1/./} - ${t0/./}))
}

# Warm both up once (page cache, the sandbox's first connection).
one "$bin/interface" >/dev/null
one "$bench/interface-sin-diario" >/dev/null

with=()
without=()
for i in $(seq "$runs"); do
  # Which goes first alternates too, so neither always follows the other's flushes.
  if ((i % 2)); then
    with+=("$(one "$bin/interface")")
    without+=("$(one "$bench/interface-sin-diario")")
  else
    without+=("$(one "$bench/interface-sin-diario")")
    with+=("$(one "$bin/interface")")
  fi
done
[ -z "$(ls -A "$tmp/inst/enCurso")" ] || { echo "bench: error: entries left in flight" >&2; exit 1; }

# Median, mean and 10th percentile of microsecond counts, one per line.
stats() { sort -n | awk '{ v[NR] = $1; s += $1 } END {
  m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  p = v[int((NR - 1) / 10) + 1]
  printf "%.3f %.3f %.3f\n", m / 1000, s / NR / 1000, p / 1000 }'; }
read -r with_median with_mean with_p10 < <(printf '%s\n' "${with[@]}" | stats)
read -r without_median without_mean without_p10 < <(printf '%s\n' "${without[@]}" | stats)

awk -v wm="$with_median" -v wa="$with_mean" -v wp="$with_p10" -v om="$without_median" \
    -v oa="$without_mean" -v op="$without_p10" -v n="$runs" 'BEGIN {
  printf "with the journal:    %d runs, median %.2f ms, mean %.2f ms, 10th percentile %.2f ms\n",
         n, wm, wa, wp
  printf "without the journal: %d runs, median %.2f ms, mean %.2f ms, 10th percentile %.2f ms\n",
         n, om, oa, op
  printf "the journal costs: median %+.1f %%, mean %+.1f %%, 10th percentile %+.1f %%" \
         " (target 10 %% or less)\n", (wm / om - 1) * 100, (wa / oa - 1) * 100, (wp / op - 1) * 100
}'
