#!/usr/bin/env bash
# Builds the release of slxhelper for 64-bit Arm (optimised, link-time
# optimised, stripped, hardened static-pie) into OUT_DIR, packs it into the
# module zip for the root managers (module/build-zip.sh), writes a SHA256SUMS
# file for both beside them, and prints their sizes and checksums. Fails when
# the binary isn't hardened (scripts/check-hardening.sh) or is larger than
# 1 MiB, or when the zip doesn't pass module/check-zip.sh (its entries,
# module.prop, the same binary, at most 1 MiB).
#
#   release.sh [OUT_DIR]    (default: out/release)
#   SLX_RELEASE_BUILD       the build folder (default: build-release)
#
# The same commit gives the same bytes whatever folder it was checked out
# in (scripts/check-reproducible.sh builds it twice to show it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" g++-aarch64-linux-gnu zip unzip >&2
build="${SLX_RELEASE_BUILD:-$root/build-release}"
out="${1:-$root/out/release}"
limit=1048576
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DSLX_RELEASE=ON -DBUILD_TESTING=OFF -DSLX_WERROR=ON >&2
cmake --build "$build" -j"$(nproc)" --target slxhelper >&2

binary="$build/slxhelper"
if LC_ALL=C readelf -l "$binary" | grep -q INTERP; then
  echo "$binary is not statically linked" >&2
  exit 1
fi
"$root/scripts/check-hardening.sh" "$binary" >&2
size=$(stat -c %s "$binary")
if [ "$size" -gt "$limit" ]; then
  echo "$binary is $size bytes, more than the limit of $limit" >&2
  exit 1
fi

mkdir -p "$out"
cp "$binary" "$out/slxhelper"
"$root/module/build-zip.sh" "$out/slxhelper" "$out/slxhelper-module.zip"
"$root/module/check-zip.sh" "$out/slxhelper-module.zip" "$out/slxhelper"
(cd "$out" && sha256sum slxhelper slxhelper-module.zip >SHA256SUMS)
echo "$out/slxhelper: $size bytes (limit $limit)"
cat "$out/SHA256SUMS"
