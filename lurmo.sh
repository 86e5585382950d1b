#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it with the given arguments.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/install-deps.sh" >&2
cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLURMO_TESTS=OFF -DLURMO_BENCH=OFF >/dev/null
cmake --build "$here/build/release" --target lurmo -j "$(nproc)" >&2
exec "$here/build/release/src/driver/lurmo" "$@"
