#!/usr/bin/env bash
# The Debian packages as an installer meets them, on the machine this runs on: built from the
# main build (cpack), linted (lintian: no error), installed (dpkg -i), their owners and
# modes checked, the installed launcher and engine run by a member of the group "orva"
# against the sandbox authorizer, the units verified (systemd-analyze; the system unit's
# exposure printed), upgraded to a package of a higher version, removed and purged; then
# nothing may be left but the state the package keeps until purge.
#
# It installs for real, so it needs root (CI runs as root) and refuses to run where the
# suite is installed already; whatever it installed or created is purged at its end, also
# when a check fails.
#   scripts/test.d/paquetes.sh <main build dir>
set -euo pipefail
main_build=${1:?usage: paquetes.sh <main build dir>}
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$main_build" && pwd)
start=$SECONDS

say() { echo "paquetes: $*"; }
fail() {
  echo "paquetes: error: $*" >&2
  exit 1
}

if [ "$(id -u)" -ne 0 ]; then
  say "skipped: installing the packages needs root (CI runs this as root)"
  exit 0
fi
if dpkg-query -W -f='${Package} ${Status}\n' 'orva' 'libmsgforge*' 'liborva-*' 2>/dev/null |
  grep ' installed$'; then
  fail "the packages above are installed on this machine; this test would replace and purge them"
fi

# Read from the build: the package folders and the version.
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
programas=$(cache ORVA_DIR_PROGRAMAS)
estado=$(cache ORVA_DIR_ESTADO)
registros=$(cache ORVA_DIR_LOG)
ejecucion=$(cache ORVA_DIR_EJECUCION)
unidad=$(cache ORVA_DIR_UNIDADES)/orva-launcher.service
unidad_usuario=$(cache ORVA_DIR_UNIDADES_USUARIO)/orva-launcher.service
autoarranque=$(cache ORVA_DIR_AUTOARRANQUE)/orva-launcher.desktop
version_cache=$(cache ORVA_VERSION_PAQUETE)
version=$version_cache
suite=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
paquetes=()

work=$(mktemp -d)
chmod 755 "$work"
# Folders of the package's layout left by something else (no package owns them) are moved
# aside for the run and put back at its end.
apartado=$(mktemp -d)
for d in "$programas" "$estado" "$registros" "$ejecucion"; do
  if [ -e "$d" ]; then
    say "$d exists with no package installed: kept aside in $apartado during the run"
    mkdir -p "$apartado$(dirname "$d")"
    mv "$d" "$apartado$d"
  fi
done
usuario_creado=0
. "$src/scripts/lib/sandbox.sh"
finish() {
  local rc=$?
  stop_sandbox
  # Whatever this run installed or created goes, whether it passed or not.
  for p in "${paquetes[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok'; then
      dpkg -P "$p" >/dev/null 2>&1 || true
    fi
  done
  for d in "$programas" "$estado" "$registros" "$ejecucion"; do
    if [ -e "$apartado$d" ]; then
      rm -rf "$d"
      mv "$apartado$d" "$d"
    fi
  done
  rm -rf "$apartado"
  if [ "$usuario_creado" = 1 ]; then
    deluser --system --quiet orva >/dev/null 2>&1 || true
    delgroup --system --quiet orva >/dev/null 2>&1 || true
  fi
  if [ "$(cache ORVA_VERSION_PAQUETE)" != "$version_cache" ]; then
    cmake -DORVA_VERSION_PAQUETE="$version_cache" "$build" >/dev/null || true
  fi
  rm -rf "$work"
  [ "$rc" -eq 0 ] || echo "paquetes: error: failed after $((SECONDS - start)) s" >&2
}
trap finish EXIT
getent passwd orva >/dev/null || usuario_creado=1

# ---- Build and lint ----

construir() {  # package version
  if [ "$(cache ORVA_VERSION_PAQUETE)" != "$1" ]; then
    cmake -DORVA_VERSION_PAQUETE="$1" "$build" >/dev/null
  fi
  cmake --build "$build" >/dev/null
  (cd "$build" && cpack -G DEB >"$work/cpack-$1.log" 2>&1) ||
    { cat "$work/cpack-$1.log" >&2; fail "cpack failed"; }
}
debs() { for p in "${paquetes[@]}"; do ls "$build/paquetes/${p}_$1_"*.deb; done; }

rm -rf "$build/paquetes"
t0=$SECONDS
construir "$version"
# Every package the build makes: the suite and each integrator component's pair.
for f in "$build/paquetes/"*"_${version}_"*.deb; do
  paquetes+=("$(dpkg-deb -f "$f" Package)")
done
[ "${#paquetes[@]}" -ge 3 ] || fail "cpack made ${#paquetes[@]} packages"
say "packages of $version built in $((SECONDS - t0)) s:"
for f in $(debs "$version"); do
  printf '    %-40s %6d KiB, %6d KiB installed\n' "$(basename "$f")" $(($(stat -c %s "$f") / 1024)) \
    "$(dpkg-deb -f "$f" Installed-Size)"
done

t0=$SECONDS
lintian_rc=0
lintian --fail-on error --tag-display-limit 0 $(debs "$version") >"$work/lintian.txt" 2>&1 ||
  lintian_rc=$?
say "lintian ($((SECONDS - t0)) s):"
grep -v '^N:\|running with root privileges' "$work/lintian.txt" | sed 's/^/    /' || true
[ "$lintian_rc" -eq 0 ] || fail "lintian found errors"
grep -q '^E:' "$work/lintian.txt" && fail "lintian found errors"

# ---- Install ----

dpkg -i $(debs "$version") >"$work/dpkg-i.log" 2>&1 || { cat "$work/dpkg-i.log" >&2; fail "dpkg -i"; }
say "installed $version"

modo() {  # path "owner:group mode"
  local visto
  visto=$(stat -c '%U:%G %a' "$1" 2>/dev/null) || fail "$1 is missing"
  [ "$visto" = "$2" ] || fail "$1 is $visto, not $2"
}
owners_and_modes() {
  modo "$programas" "root:orva 2770"
  modo "$estado" "orva:orva 2770"
  modo "$registros" "orva:orva 2770"
  modo "$ejecucion" "orva:orva 2770"
  getent passwd orva | grep -q ":$estado:/usr/sbin/nologin\$" || fail "the user orva: $(getent passwd orva)"
  id -nG orva | grep -qw orva || fail "the user orva is not in the group orva"
  for p in launcher interface actualizador setupdesk editor relayset orva-reg orva-ras orva-firmar; do
    [ -x "$programas/$p" ] || fail "$programas/$p is not there"
  done
  # Health data: nothing the suite keeps may be read by others.
  local abiertos
  abiertos=$(find "$estado" "$registros" "$ejecucion" -type f -perm /o=rwx -printf '%p %m\n')
  [ -z "$abiertos" ] || fail "others may read: $abiertos"
}
owners_and_modes
grep -q '^\[PathO\],SOFTWARE\\ORVA\\Aplicaciones\\ACTUALIZADOR\\INTERFACE' "$programas/Actualizador.ini" ||
  fail "Actualizador.ini does not name the launcher's updater key"
for m in launcher interface actualizador setupdesk editor relayset reg ras firmar; do
  man -l "/usr/share/man/man1/orva-$m.1.gz" >/dev/null 2>&1 || fail "manual page orva-$m(1)"
done

# Members run the suite; nobody else can even start it.
# As the suite's units run them: group orva, umask 0007.
miembro() {
  runuser -u orva -- env -i PATH=/usr/bin:/bin HOME="$estado" LANG=C.UTF-8 \
    sh -c 'umask 0007; exec "$@"' miembro "$@"
}
for p in actualizador setupdesk editor relayset orva-reg orva-ras orva-firmar; do
  primera=$(miembro "$programas/$p" --version | head -n 1) || fail "$p --version"
  [ "$primera" = "$p (ORVA) $suite" ] || fail "$p --version: $primera"
  miembro "$programas/$p" --help | grep -qi 'exit codes\|códigos de salida' || fail "$p --help"
done
if runuser -u nobody -- "$programas/launcher" --help >/dev/null 2>&1; then
  fail "a user outside the group orva ran the launcher"
fi

# ---- The installed launcher and engine, as a member, against the sandbox ----

start_sandbox "$build/bin" "$work/sandbox.out"
reg() { miembro "$programas/orva-reg" add "HKLM\\SOFTWARE\\ORVA\\$1" /v "$2" /d "$3" /f >/dev/null; }
terminal="$estado/prueba-paquete"
miembro mkdir -p "$terminal"
reg INTERFACE hosts "$sandbox_url"
reg INTERFACE pagina /autorizadortrxseg/autorizador.asmx
reg INTERFACE debug Y
reg INTERFACE CantidadTotal 1
reg 'INTERFACE\DIRECTORIO1' DirEntrada "$terminal/pedido.txt"
reg 'INTERFACE\DIRECTORIO1' DirSalida "$terminal/respuesta.txt"
reg 'INTERFACE\DIRECTORIO1' DirReversas "$terminal/reversa.txt"
reg 'INTERFACE\DIRECTORIO1' DirReversasRta "$terminal/reversaRta.txt"
# The daily part starts the installed updater; its server is a closed port, so it logs
# that and ends.
reg 'Aplicaciones\ACTUALIZADOR\INTERFACE' direccion https://127.0.0.1:1/
reg 'Aplicaciones\ACTUALIZADOR\INTERFACE' direccionVerificador actRemota/
antes=$(find "$programas" | sort)

transaccion() {  # trace number
  printf '%s\r\n' "^B02~0123^B03~020000^B04~000000001500^B11~$1^B41~T0000001" |
    miembro tee "$terminal/pedido.txt" >/dev/null
  miembro rm -f "$terminal/respuesta.txt"
  local rc=0
  miembro timeout 120 "$programas/launcher" --once || rc=$?
  [ "$rc" -eq 0 ] || fail "launcher --once ended with $rc"
  [ ! -e "$terminal/pedido.txt" ] || fail "the request was not taken"
  grep -q '\^B39~00' "$terminal/respuesta.txt" ||
    fail "answer: $(cat "$terminal/respuesta.txt" 2>/dev/null || echo none)"
  modo "$terminal/respuesta.txt" "orva:orva 660"
}
transaccion 000001
mes=$(date +%-m%Y)
for log in "Launcher_Log_$mes.log" "Interface_Log_$mes.log" "Actualizador_Log$mes.log"; do
  [ -s "$registros/$log" ] || fail "$registros/$log is missing"
done
grep -q 'El servidor no se encuentra disponible' "$registros/Actualizador_Log$mes.log" ||
  fail "the updater's log: $(cat "$registros/Actualizador_Log$mes.log")"
[ -f "$estado/registry.db" ] && ls "$estado/tickets/"*.tck >/dev/null 2>&1 ||
  fail "the settings store or the engine's tickets are not in $estado"
[ "$(find "$programas" | sort)" = "$antes" ] || fail "a program wrote in $programas"
owners_and_modes
say "the installed launcher sent a request through the engine; logs in $registros"

# What an operator or a monitoring tool reads: the installed launcher's status, as a member.
miembro "$programas/launcher" --status >"$work/estado.txt" ||
  fail "launcher --status: $(cat "$work/estado.txt")"
grep -qF "$terminal/respuesta.txt" "$work/estado.txt" || fail "launcher --status: $(cat "$work/estado.txt")"
miembro "$programas/launcher" --status --json | python3 -m json.tool >/dev/null ||
  fail "launcher --status --json is not JSON"
say "launcher --status and --json read the installed suite"

# One launcher on the machine: a lock held by another user stops a member's launcher.
flock "$ejecucion/launcher.lock" sleep 5 &
bloqueo=$!
sleep 0.3
rc=0
miembro "$programas/launcher" --once || rc=$?
kill "$bloqueo" 2>/dev/null || true
wait "$bloqueo" 2>/dev/null || true
[ "$rc" -eq 2 ] || fail "a second launcher on the machine ended with $rc, not 2"

# ---- Units ----

systemd-analyze verify "$unidad" >"$work/verify.txt" 2>&1 ||
  { cat "$work/verify.txt" >&2; fail "systemd-analyze verify $unidad"; }
XDG_RUNTIME_DIR=$work systemd-analyze --user verify "$unidad_usuario" >"$work/verify-user.txt" 2>&1 ||
  { cat "$work/verify-user.txt" >&2; fail "systemd-analyze --user verify $unidad_usuario"; }
if grep -q 'orva-launcher' "$work/verify.txt" "$work/verify-user.txt"; then
  cat "$work/verify.txt" "$work/verify-user.txt" >&2
  fail "systemd-analyze verify has something to say about the units"
fi
systemd-analyze security --offline=true --no-pager "$unidad" >"$work/security.txt" 2>&1 || true
exposicion=$(sed -n 's/.*Overall exposure level for orva-launcher.service: \([0-9.]*\).*/\1/p' \
  "$work/security.txt")
[ -n "$exposicion" ] || { cat "$work/security.txt" >&2; fail "systemd-analyze security"; }
say "units verified; the system unit's exposure: $exposicion (systemd-analyze security)"
grep '✗' "$work/security.txt" | sed 's/^/    /' || true
awk -v e="$exposicion" 'BEGIN { exit !(e < 5) }' || fail "the system unit's exposure is $exposicion"

# ---- Upgrade ----

nueva="$version+1"
construir "$nueva"
dpkg -i $(debs "$nueva") >"$work/dpkg-u.log" 2>&1 || { cat "$work/dpkg-u.log" >&2; fail "upgrade"; }
for p in "${paquetes[@]}"; do
  v=$(dpkg-query -W -f='${Version}' "$p")
  [ "$v" = "$nueva" ] || fail "$p is $v after the upgrade"
done
owners_and_modes
miembro "$programas/orva-reg" query 'HKLM\SOFTWARE\ORVA\INTERFACE' /v hosts | grep -qF "$sandbox_url" ||
  fail "the settings did not survive the upgrade"
transaccion 000002
say "upgraded to $nueva: owners, settings and logs kept, a second request sent"

# ---- Remove, then purge ----

dpkg -r "${paquetes[@]}" >"$work/dpkg-r.log" 2>&1 || { cat "$work/dpkg-r.log" >&2; fail "dpkg -r"; }
for f in "$programas" "$unidad" "$unidad_usuario" /usr/share/man/man1/orva-launcher.1.gz; do
  [ ! -e "$f" ] || fail "$f is still there after dpkg -r"
done
dejados=$(find /usr/lib /usr/include \( -name '*msgforge*' -o -name 'liborva*' -o -path /usr/include/orva \
  -o -path '/usr/lib/cmake/orva*' -o -path '/usr/lib/pkgconfig/orva*' \) -print)
[ -z "$dejados" ] || fail "left after dpkg -r: $dejados"
# Kept until purge: the state, the logs, the conffile.
[ -f "$estado/registry.db" ] && [ -s "$registros/Launcher_Log_$mes.log" ] && [ -f "$autoarranque" ] ||
  fail "dpkg -r did not keep the state, the logs and the autostart entry"

dpkg -P "${paquetes[@]}" >"$work/dpkg-p.log" 2>&1 || { cat "$work/dpkg-p.log" >&2; fail "dpkg -P"; }
for f in "$programas" "$estado" "$registros" "$ejecucion" "$autoarranque" /usr/share/doc/orva; do
  [ ! -e "$f" ] || fail "$f is still there after the purge"
done
restos=$(find /etc /opt /usr/share /usr/lib /lib/systemd /var/lib /var/log /run -xdev \
  \( -name '*orva*' -o -name '*msgforge*' \) -print 2>/dev/null || true)
[ -z "$restos" ] || fail "left after the purge: $restos"
! dpkg-statoverride --list | grep -q orva || fail "statoverrides left: $(dpkg-statoverride --list | grep orva)"
getent passwd orva >/dev/null || fail "the user orva went with the purge"
say "removed (state and logs kept) and purged (nothing left but the user and group orva)"
say "done in $((SECONDS - start)) s"
