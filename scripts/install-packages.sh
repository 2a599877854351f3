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
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get -o DPkg::Lock::Timeout=300 update -qq
DEBIAN_FRONTEND=noninteractive $SUDO -E apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${missing[@]}"
