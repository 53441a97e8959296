#!/usr/bin/env bash
# Builds the release (scripts/release.sh) of the current commit twice, from
# two clones in two folders of different names and depths, under two umasks,
# and fails unless both binaries and both module zips have the same SHA-256.
# Prints the release's sizes and checksums. Only committed work is built: the
# clones take HEAD.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
a="$work/a"
b="$work/second/clone-b"
umasks=(022 077)
clones=("$a" "$b")
for i in 0 1; do
  clone=${clones[i]}
  # The umask reaches the checked-out files' modes and everything built; the
  # first run, under the usual 022, installs any package that is missing.
  (umask "${umasks[i]}" &&
    git clone -q --no-hardlinks "$root" "$clone" &&
    git -C "$clone" checkout -q --detach "$(git -C "$root" rev-parse HEAD)" &&
    bash "$clone/scripts/release.sh" >"$clone.log" 2>&1) || { cat "$clone.log" >&2; exit 1; }
done
if ! cmp -s "$a/out/release/SHA256SUMS" "$b/out/release/SHA256SUMS"; then
  echo "the release isn't reproducible: $a and $b give" >&2
  diff "$a/out/release/SHA256SUMS" "$b/out/release/SHA256SUMS" >&2 || true
  exit 1
fi
echo "release of $(git -C "$root" rev-parse --short HEAD), built twice in two folders under umasks ${umasks[*]}:"
for file in slxhelper slxhelper-module.zip; do
  echo "  $file: $(stat -c %s "$a/out/release/$file") bytes, sha256 $(awk -v file="$file" '$2 == file { print $1 }' "$a/out/release/SHA256SUMS")"
done
