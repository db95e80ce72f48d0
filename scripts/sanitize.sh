#!/usr/bin/env bash
# Builds the engine libraries and their test suites with AddressSanitizer and
# UndefinedBehaviorSanitizer in ./build-sanitize (no Qt, no benchmarks) and runs
# those tests: any memory error, leak or undefined behaviour fails its test.
#   scripts/sanitize.sh [ctest arguments...]     e.g. scripts/sanitize.sh -R test_config
# TESS_SANITIZE_DIR names another build folder; TESS_JOBS the parallel jobs
# (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${TESS_SANITIZE_DIR:-build-sanitize}
jobs=${TESS_JOBS:-$(nproc)}
if [ ! -f "$build_dir/build.ninja" ]; then
  echo "sanitize: configuring $build_dir"
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESS_SANITIZE=ON \
    -DTESS_BUILD_GUI=OFF -DTESS_BUILD_BENCH=OFF
fi
echo "sanitize: building $build_dir"
cmake --build "$build_dir" -j "$jobs"
echo "sanitize: running the engine tests"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure --timeout 1800 "$@"
