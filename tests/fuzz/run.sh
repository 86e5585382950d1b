#!/bin/sh
# Builds the libFuzzer targets (tests/fuzz/fuzz_*.cpp) with clang, libFuzzer
# and AddressSanitizer/UndefinedBehaviorSanitizer, then runs each of them for
# a few seconds. A crash, a leak or a failed check stops the script with a
# non-zero status; the input that caused it is left in the build folder.
#
# Usage: tests/fuzz/run.sh [seconds per target] [build folder]
#   defaults: 10 seconds, <source>/build-fuzz
# Set FUZZ_TARGETS to a space-separated list to run only some targets, and
# LURMO_WERROR=ON to treat compiler warnings as errors.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
secs=${1:-10}
build=${2:-$src/build-fuzz}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "run.sh: clang++ is needed to build the fuzz targets" >&2
  exit 2
fi

cmake -S "$src" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DLURMO_SANITIZE=ON -DLURMO_FUZZ=ON -DLURMO_BENCH=OFF -DLURMO_WERROR="${LURMO_WERROR:-OFF}" >/dev/null

targets=${FUZZ_TARGETS:-$(cd "$here" && ls fuzz_*.cpp | sed 's/\.cpp$//')}
# shellcheck disable=SC2086
ninja -C "$build" $targets

for t in $targets; do
  bin="$build/tests/fuzz/$t"
  corpus="$build/fuzz-corpus/$t"
  artifacts="$build/fuzz-artifacts/$t/"
  mkdir -p "$corpus" "$artifacts"
  # A new corpus starts from the target's own seeds.
  if [ -z "$(ls -A "$corpus")" ]; then
    LURMO_FUZZ_WRITE_SEEDS="$corpus" "$bin"
  fi
  dict=""
  if [ -f "$here/$t.dict" ]; then dict="-dict=$here/$t.dict"; fi
  echo "== $t: $secs s"
  # shellcheck disable=SC2086
  "$bin" $dict -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
    -artifact_prefix="$artifacts" -print_final_stats=1 "$corpus"
done
echo "fuzzing done: no failures"
