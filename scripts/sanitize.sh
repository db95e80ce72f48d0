#!/usr/bin/env bash
# Builds the engine libraries and their test suites with AddressSanitizer and
# UndefinedBehaviorSanitizer in ./build-sanitize (no Qt, no benchmarks) and runs
# those tests: any memory error, leak or undefined behaviour fails its test.
#   scripts/sanitize.sh [ctest arguments...]     e.g. scripts/sanitize.sh -R test_config
#   scripts/sanitize.sh --changed [<commit>] [ctest arguments...]
#       only the suites of the rooms changed since <commit> (committed or not), and
#       the suites of every room that links them; <commit> defaults to the last
#       green run, recorded in the build folder's last-green (none: every suite).
#       Prints the rooms and suites it chose.
# A run of every suite, or of those changed since the last green run, records
# the checked-out commit as the last green run when no test failed.
# TESS_SANITIZE_DIR names another build folder; TESS_JOBS the parallel jobs
# (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${TESS_SANITIZE_DIR:-build-sanitize}
jobs=${TESS_JOBS:-$(nproc)}

changed=0
base=""
record=1
if [ "${1:-}" = "--changed" ]; then
  changed=1
  shift
  if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    base=$1
    record=0
    shift
  fi
fi
[ $# -eq 0 ] || record=0

if [ ! -f "$build_dir/build.ninja" ]; then
  echo "sanitize: configuring $build_dir"
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESS_SANITIZE=ON \
    -DTESS_BUILD_GUI=OFF -DTESS_BUILD_BENCH=OFF
fi

# The room (a folder of TESS_ROOMS in CMakeLists.txt) a changed file belongs to:
# "*" when it can change every suite (build files, shared test support), "bench"
# for the benchmarks' generators, "" when it changes no engine suite (Qt views,
# documentation).
mapfile -t rooms < <(sed -n '/^set(TESS_ROOMS/,/)/p' CMakeLists.txt | tr -d '()' | tr -s ' \t' '\n\n' |
                     grep -v -e '^set$' -e '^TESS_ROOMS$' -e '^$')
room_of() {
  local path=$1 best="" room
  case $path in
    */ui/*|*.md|.ci/*|run.sh|test.sh|fuzz/*|scripts/start-console.sh|scripts/install-deps.sh) return ;;
    CMakeLists.txt|cmake/*|scripts/*|tests/CMakeLists.txt|tests/support/*) echo "*"; return ;;
    bench/*|tests/bench/*) echo bench; return ;;
    tests/collector/*) path=collector/ ;;
    tests/*) path=${path#tests/} ;;
  esac
  for room in "${rooms[@]}"; do
    if [ "${path#"$room"/}" != "$path" ] && [ ${#room} -gt ${#best} ]; then
      best=$room
    fi
  done
  echo "$best"
}

targets=()
if [ "$changed" = 1 ]; then
  if [ -z "$base" ] && [ -f "$build_dir/last-green" ]; then
    base=$(cat "$build_dir/last-green")
  fi
  if [ -n "$base" ] && git cat-file -e "$base^{commit}" 2>/dev/null; then
    mapfile -t files < <({ git diff --name-only "$base" --; git ls-files --others --exclude-standard; } | sort -u)
    declare -A touched=()
    for file in "${files[@]}"; do
      room=$(room_of "$file")
      [ -z "$room" ] || touched[$room]=1
    done
  else
    echo "sanitize: no last green run${base:+ (commit $base unknown)}: every suite"
    declare -A touched=(["*"]=1)
  fi
  if [ -n "${touched["*"]:-}" ]; then
    echo "sanitize: the build or the shared test support changed: every suite"
  else
    all_targets=$(ninja -C "$build_dir" -t targets all)
    declare -A suites=()
    for room in "${!touched[@]}"; do
      if [ "$room" = bench ]; then
        suites[test_bench]=1
        continue
      fi
      # The room's own suites (tests/collector/* for the collector, tests/<room> else)...
      mirror=tests/$room
      [ "$room" = collector ] && mirror='tests/collector/[^:]*'
      for suite in $(grep -oE "^$mirror/test_[^/:.]+:" <<<"$all_targets"); do
        suite=${suite%:}
        suites[${suite##*/}]=1
      done
      # ...and every suite that links one of its libraries.
      for lib in $(grep -oE "^$room/lib[^/:]+\.a" <<<"$all_targets"); do
        for suite in $(ninja -C "$build_dir" -t query "$lib" | sed -n '/^  outputs:/,$p' |
                       grep -oE 'tests/[^ ]*/test_[^/ ]+$'); do
          suites[${suite##*/}]=1
        done
      done
    done
    names="${!touched[*]}"
    echo "sanitize: rooms changed since ${base:0:12}: ${names:-none}"
    if [ ${#suites[@]} -eq 0 ]; then
      echo "sanitize: no engine suite to run"
      if [ "$record" = 1 ]; then git rev-parse HEAD >"$build_dir/last-green"; fi
      exit 0
    fi
    mapfile -t targets < <(printf '%s\n' "${!suites[@]}" | sort)
    echo "sanitize: suites: ${targets[*]}"
  fi
fi

echo "sanitize: building $build_dir"
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"
  labels=$(IFS='|'; echo "^(${targets[*]})\$")
  set -- -L "$labels" "$@"
else
  cmake --build "$build_dir" -j "$jobs"
fi
echo "sanitize: running the engine tests"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure --timeout 1800 "$@"
if [ "$record" = 1 ]; then
  git rev-parse HEAD >"$build_dir/last-green"
  echo "sanitize: green at $(git rev-parse --short HEAD) (recorded in $build_dir/last-green)"
fi
