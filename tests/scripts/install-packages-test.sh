#!/usr/bin/env bash
# Runs the package installer as the README's commands do: with a list naming a small package that is
# not installed (it must be installed, then it is removed again), and with a list whose packages are
# all installed (nothing to do, no root needed). Skips where packages cannot be installed: not root and
# no password-less sudo, or no network to the package mirror.
set -euo pipefail
installer="$1"
package=hello # GNU hello: tiny, no dependencies beyond the C library
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
fail() { echo "FAIL: $*"; exit 1; }

# Everything installed: nothing to do, and nothing asked of root.
printf '# already there\nbash\n\ncoreutils  # trailing comment\n' >"$work/present.txt"
out="$(bash "$installer" "$work/present.txt" 2>&1)" || fail "installer failed with everything installed: $out"
[ -z "$out" ] || fail "installer had something to do with everything installed: $out"

if [ "$(id -u)" -eq 0 ]; then
  as_root() { "$@"; }
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root() { sudo -n "$@"; }
else
  echo "SKIP: not root and no password-less sudo"
  exit 77
fi
host="$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
  grep -oE '^\s*(URIs:|deb)\s+https?://[^/ ]+' | head -n1 | sed -E 's#.*://##' || true)"
host="${host:-deb.debian.org}"
if ! timeout 5 bash -c "exec 3<>/dev/tcp/$host/80" 2>/dev/null; then
  echo "SKIP: no network to $host"
  exit 77
fi

# Other runs of this test on the same machine would install and remove the same package.
exec 9>"/tmp/droq-install-packages-test.lock"
flock 9
if installed "$package"; then
  echo "SKIP: $package is installed already (it would not be removed afterwards)"
  exit 77
fi
trap 'as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 purge -y -qq "$package" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
printf '# a package that is not installed\n%s\n' "$package" >"$work/missing.txt"
bash "$installer" "$work/missing.txt" || fail "installer failed to install $package"
installed "$package" || fail "$package is not installed after the installer ran"
echo "OK: $package installed by the installer, now removed"
