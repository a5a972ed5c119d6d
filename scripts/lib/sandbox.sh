# Shell helpers for scripts that need the sandbox authorizer (demos, benchmarks).
# Source it, then:
#   start_sandbox BIN_DIR OUT_FILE [more sandbox options]   sets sandbox_pid, sandbox_url
#   stop_sandbox
# The sandbox listens on a free loopback port and prints its address as its first line.

start_sandbox() {
  local bin=$1 out=$2
  shift 2
  "$bin/sandbox-authorizer" --http 0 "$@" >"$out" &
  sandbox_pid=$!
  for _ in $(seq 500); do
    [ -s "$out" ] && break
    sleep 0.01
  done
  sandbox_url=$(head -n 1 "$out")
  if [ -z "$sandbox_url" ]; then
    echo "error: the sandbox authorizer did not start" >&2
    return 1
  fi
}

stop_sandbox() {
  if [ -n "${sandbox_pid:-}" ]; then
    kill "$sandbox_pid" 2>/dev/null || true
    wait "$sandbox_pid" 2>/dev/null || true
    sandbox_pid=""
  fi
}
