#!/usr/bin/env bash
# Installs what is missing, builds, prepares a ready installation folder and starts the console.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh
build_dir=${TESS_BUILD_DIR:-build}
if [ ! -x "$build_dir/console/pilotdesk" ]; then
  echo "run: the console (pilotdesk) is not built yet; only the engines and their tests exist so far."
  exit 0
fi
exec ./scripts/start-console.sh "$build_dir"
