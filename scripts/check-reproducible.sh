#!/usr/bin/env bash
# Builds the release (scripts/release.sh) of the current commit twice, from
# two clones in two folders of different names and depths, and fails unless
# both binaries have the same SHA-256. Prints the release's size and checksum.
# Only committed work is built: the clones take HEAD.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sums=()
for clone in "$work/a" "$work/second/clone-b"; do
  git clone -q --no-hardlinks "$root" "$clone"
  git -C "$clone" checkout -q --detach "$(git -C "$root" rev-parse HEAD)"
  bash "$clone/scripts/release.sh" >"$clone.log" 2>&1 || { cat "$clone.log" >&2; exit 1; }
  sums+=("$(cut -d' ' -f1 "$clone/out/release/SHA256SUMS")")
done
if [ "${sums[0]}" != "${sums[1]}" ]; then
  echo "the release isn't reproducible: ${sums[0]} in $work/a, ${sums[1]} in $work/second/clone-b" >&2
  exit 1
fi
echo "release of $(git -C "$root" rev-parse --short HEAD), built twice in two folders: $(stat -c %s "$work/a/out/release/slxhelper") bytes, sha256 ${sums[0]}"
