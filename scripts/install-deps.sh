#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# This is the one place packages are named; each group says what needs it.
set -euo pipefail

packages=(
  # Build tools
  build-essential cmake ninja-build ccache pkg-config
  # Qt 6: widgets, the report viewer (web engine) and the PDF view
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-webengine-dev qt6-pdf-dev
  # Libraries the engines call
  antlr libantlr-dev libtinyxml-dev libzip-dev zlib1g-dev libssl-dev
  # Tests and benchmarks; the fuzz targets build with clang and its libFuzzer
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # Fonts for drawn charts and reports, a screen for windows without a display
  fonts-dejavu-core fonts-liberation2 fonts-urw-base35 xvfb xauth
  # Peers and tools the tests drive: Syslog senders, sockets, archives, mail,
  # shares, PDF pages
  rsyslog socat netcat-openbsd zip unzip python3-aiosmtpd smbclient poppler-utils
  # What the benchmarks measure themselves against
  lnav datamash gnuplot-nox
  nodejs npm   # runs DuckDB (bench/peers/install-duckdb.sh fetches it from npm)
)

# Some machines carry these from another source (NodeSource's nodejs brings its
# own npm and conflicts with Debian's): there the command stands for the package.
declare -A command_for=([nodejs]=node [npm]=npm)

missing=()
for p in "${packages[@]}"; do
  if [ -n "${command_for[$p]:-}" ] && command -v "${command_for[$p]}" >/dev/null 2>&1; then
    continue
  fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo=(sudo); else
    echo "install-deps: need root (or sudo) to install: ${missing[*]}" >&2; exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive

# Packages such as rsyslog start a system service when installed; the tests and
# benchmarks start their own instances on free ports, so no service may start
# during the install (policy-rc.d answers "not allowed" while it runs).
policy=/usr/sbin/policy-rc.d
own_policy=""
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
  "${sudo[@]}" chmod 755 "$policy"
  own_policy=yes
fi
cleanup() { if [ -n "$own_policy" ]; then "${sudo[@]}" rm -f "$policy"; fi; }
trap cleanup EXIT

"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

# Where the service manager started the system's rsyslog all the same, stop it
# and keep it from starting at boot: it would hold the Syslog port.
if [[ " ${missing[*]} " == *" rsyslog "* ]] && pgrep -x rsyslogd >/dev/null 2>&1; then
  if [ -d /run/systemd/system ]; then
    "${sudo[@]}" systemctl disable --now rsyslog.service syslog.socket >/dev/null 2>&1 || true
  else
    "${sudo[@]}" service rsyslog stop >/dev/null 2>&1 || true
  fi
fi
