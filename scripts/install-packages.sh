#!/usr/bin/env bash
# Installs the Debian packages named in the given list files (one package a line, "#" comments).
# Idempotent: does nothing when every package is installed already.
set -euo pipefail
cd "$(dirname "$0")"
packages=$(grep -hv '^\s*#' "$@" | awk 'NF {print $1}' | sort -u)
missing=()
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
# As root there is no sudo to call (a fresh Debian machine often lacks it).
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
echo "Installing: ${missing[*]}"
as_root apt-get -o DPkg::Lock::Timeout=300 update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${missing[@]}"
