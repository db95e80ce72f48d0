#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test in parallel.
# Prints the time each step took and the test summary at the end; fails when a
# step or any test fails.
set -euo pipefail
cd "$(dirname "$0")"
build_dir=${TESS_BUILD_DIR:-build}
jobs=$(nproc)
times=()

step() {  # step <name> <command...>: runs and times one step
  local name=$1; shift
  local start=$SECONDS
  "$@"
  times+=("$(printf '%-10s %4d s' "$name" $((SECONDS - start)))")
}

step install ./scripts/install-deps.sh
step configure ./scripts/build.sh --configure-only
step build ./scripts/build.sh
step fuzz ./scripts/fuzz.sh

echo "test: running ctest with $jobs jobs"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
start=$SECONDS
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 900 2>&1 | tee "$log" || status=$?
times+=("$(printf '%-10s %4d s' tests $((SECONDS - start)))")

echo
echo "test: time taken"
printf '  %s\n' "${times[@]}"
echo "test: summary"
grep -E 'tests passed|tests failed|Total Test time' "$log" | sed 's/^/  /' || true
exit "$status"
