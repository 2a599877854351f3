#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test through CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-packages.sh" packages-build.txt packages-test.txt
"$root/scripts/configure.sh" -DDROQ_BUILD_TESTS=ON
cmake --build "$root/build"
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen
cd "$root/build"
ctest --output-on-failure --timeout 900 -j "$(nproc)" "$@"
