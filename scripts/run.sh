#!/usr/bin/env bash
# Installs what the program needs, builds it and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-packages.sh" packages-build.txt
"$root/scripts/configure.sh" -DDROQ_BUILD_TESTS=OFF
cmake --build "$root/build" --target plurn
exec "$root/build/plurn" "$@"
