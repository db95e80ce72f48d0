#!/usr/bin/env bash
# Builds the libFuzzer targets with the machine's clang (a build folder of its own) and runs
# each one on its corpus for a few seconds, so that a change that breaks a target, or an input
# that once found a fault, fails the run.
#   scripts/fuzz.sh              build and run every target (FUZZ_SECONDS each, default 5)
#   scripts/fuzz.sh --build-only build them only
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${TESS_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-5}
jobs=${TESS_JOBS:-$(nproc)}
if [ ! -f "$build_dir/build.ninja" ]; then
  echo "fuzz: configuring $build_dir with clang"
  CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESS_BUILD_FUZZ=ON -DTESS_BUILD_GUI=OFF -DTESS_BUILD_TESTS=OFF -DTESS_BUILD_BENCH=OFF >/dev/null
fi
mapfile -t targets < <(sed -n 's/^tess_fuzzer(\([a-z_]*\) .*/\1/p' fuzz/*.cmake | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets found in fuzz/*.cmake" >&2
  exit 1
fi
echo "fuzz: building ${targets[*]}"
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"
if [ "${1:-}" = "--build-only" ]; then
  exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# An input that makes a target fail is kept here, to be added to the target's corpus once mended.
artifacts="$build_dir/fuzz-artifacts"
mkdir -p "$artifacts"
failed=0
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  corpus=()
  [ -d "fuzz/corpus/$name" ] && corpus=("fuzz/corpus/$name")
  mkdir -p "$scratch/$name"
  dict=()
  [ -f "fuzz/$name.dict" ] && dict=("-dict=fuzz/$name.dict")
  # New inputs go to the scratch folder; the stored corpus is only read.
  if "$build_dir/fuzz/$target" -close_fd_mask=3 -max_total_time="$seconds" -rss_limit_mb=4096 \
       -artifact_prefix="$artifacts/$name-" "${dict[@]}" "$scratch/$name" "${corpus[@]}" >"$scratch/$name.log" 2>&1; then
    echo "fuzz: $target ran ${seconds} s: $(grep -Eo 'Done [0-9]+ runs.*' "$scratch/$name.log" | tail -1)"
  else
    echo "fuzz: $target FAILED; its output:" >&2
    tail -60 "$scratch/$name.log" >&2
    failed=1
  fi
done
exit "$failed"
