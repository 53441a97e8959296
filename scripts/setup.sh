#!/usr/bin/env bash
# Installs what building and testing slxhelper needs on a Debian machine, as
# root; packages already present are not touched.
#
#   setup.sh [--page] [PACKAGE...]
#
#   --page   also what the page tests need: Debian's chromium with the Noto
#            CJK fonts (the page's Chinese screenshots), and the test
#            packages of module/webroot-tests/ as its package-lock.json
#            locks them (npm ci; no package there downloads a browser of
#            its own). Node.js 20 or newer with npm must be there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
page=""
if [ "${1:-}" = --page ]; then
  page=1
  shift
fi
packages=(cmake make g++ libgtest-dev libgmock-dev bubblewrap util-linux mount strace e2fsprogs busybox pkg-config libfuse3-dev fuse3)
[ -z "$page" ] || packages+=(chromium fonts-noto-cjk)
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ -n "$page" ]; then
  command -v npm >/dev/null || { echo "npm isn't installed: the page tests need Node.js 20 or newer with npm" >&2; exit 1; }
  (cd "$root/module/webroot-tests" && npm ci --no-audit --no-fund --loglevel=error >&2)
fi
