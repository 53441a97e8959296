#!/usr/bin/env bash
# Installs what building and testing slxhelper needs on a Debian machine, as
# root; packages already present are not touched.
set -euo pipefail
packages=(cmake make g++ libgtest-dev libgmock-dev bubblewrap util-linux mount strace e2fsprogs busybox)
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
