#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config
  libfmt-dev libpcre2-dev zlib1g-dev libdeflate-dev libssl-dev
  libgtest-dev googletest libbenchmark-dev
  clang libclang-rt-dev
  lld  # links the test programs faster than the default linker
  bison  # only the yardstick of the parser benchmarks
  strace  # faults injected at the k-th system call in the end-to-end tests
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${missing[@]}"
