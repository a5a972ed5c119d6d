#!/usr/bin/env bash
# Installs the Debian packages the suite builds and tests with. Safe to run again:
# it only calls apt-get when something is missing, and updates the lists once.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libsqlite3-dev sqlite3
  libcurl4-openssl-dev libssl-dev openssl curl
  libpugixml-dev libcpp-httplib-dev libzip-dev zip unzip
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  tinyproxy procps strace poppler-utils
  qt6-base-dev qt6-qpa-plugins
  help2man file lintian systemd python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
echo "setup: packages ready"
