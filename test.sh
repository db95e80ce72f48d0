#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test in parallel.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh
build_dir=${TESS_BUILD_DIR:-build}
jobs=$(nproc)
echo "test: running ctest with $jobs jobs"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 900
