#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal
# build, and one under AddressSanitizer + UndefinedBehaviorSanitizer; builds
# the program in the release configuration too; then builds the fuzz targets
# and runs each briefly. Warnings are errors here.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
./scripts/install-deps.sh
jobs="$(nproc)"
export CCACHE_DIR="${CCACHE_DIR:-$here/build/.ccache}"

run() {
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja -DLURMO_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

# The test builds keep line tables only (-g1): enough for the file and line
# of a failure or a sanitizer report, at two thirds of the compile time and
# memory of full debug information.
# The subsystem libraries are shared ones in the test builds: linked
# statically, each of the ~100 test programs holds the whole program, and the
# sanitizer build alone then fills over 12 GB of disk.
run build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DLURMO_SHARED_LIBS=ON
# The release configuration users build: only the program, for the warnings
# that appear at -O3 alone.
cmake -S . -B build/release -G Ninja -DLURMO_WERROR=ON -DCMAKE_BUILD_TYPE=Release -DLURMO_TESTS=OFF -DLURMO_BENCH=OFF
cmake --build build/release -j "$jobs" --target lurmo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DLURMO_SANITIZE=ON -DLURMO_SHARED_LIBS=ON \
  -DLURMO_BENCH=OFF
# The binary readers are fuzzed briefly with libFuzzer (clang).
LURMO_WERROR=ON tests/fuzz/run.sh "${LURMO_FUZZ_SECONDS:-5}" "$here/build/fuzz"
echo "All tests passed (normal and sanitizer builds)."
