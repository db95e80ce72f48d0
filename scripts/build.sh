#!/usr/bin/env bash
# Configures and builds the whole tree into ./build (Ninja, RelWithDebInfo).
#   scripts/build.sh                   configure when needed, then build
#   scripts/build.sh --configure-only  configure when needed
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${TESS_BUILD_DIR:-build}
if [ ! -f "$build_dir/build.ninja" ]; then
  echo "build: configuring $build_dir"
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if [ "${1:-}" = "--configure-only" ]; then
  exit 0
fi
echo "build: building $build_dir"
cmake --build "$build_dir"
