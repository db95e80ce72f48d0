#!/usr/bin/env bash
# Prepares a ready installation folder (machine settings with the four folders,
# the users file with one superuser account, Fields.gcf, a first main
# configuration, the HTML pages) and starts the console.
#   scripts/start-console.sh [build-dir]
# The installation folder is ./install unless TESSARON_INSTALL_DIR names another.
# The first superuser ("admin") gets TESSARON_ADMIN_PASSWORD, or a generated
# password that is printed once, when the users file is created.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-${TESS_BUILD_DIR:-build}}
install_dir=${TESSARON_INSTALL_DIR:-$PWD/install}
export TESSARON_MACHINE_CONFIG=${TESSARON_MACHINE_CONFIG:-$install_dir/machine.ini}

setup="$build_dir/console/pilotdesk-setup"
console="$build_dir/console/pilotdesk"
for program in "$setup" "$console"; do
  if [ ! -x "$program" ]; then
    echo "start-console: $program is not built" >&2
    exit 1
  fi
done

password=${TESSARON_ADMIN_PASSWORD:-}
generated=""
if [ ! -f "$install_dir/cfg/tsr_users.gcf" ] && [ -z "$password" ]; then
  password=$(head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)
  generated=yes
fi

echo "start-console: preparing $install_dir"
TESSARON_ADMIN_PASSWORD="$password" "$setup" "$install_dir"
unset TESSARON_ADMIN_PASSWORD
mkdir -p "$install_dir/html"
cp -R console/res/html/. "$install_dir/html/"

if [ -n "$generated" ]; then
  echo
  echo "start-console: the first superuser account was created (this password is shown only now):"
  echo "    login:    admin"
  echo "    password: $password"
  echo
fi
password=""

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "start-console: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)."
  echo "start-console: the installation folder is ready; to start the console without a screen run:"
  echo "    xvfb-run -a ./run.sh"
  exit 1
fi

echo "start-console: starting $console"
exec "$console"
