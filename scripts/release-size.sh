#!/usr/bin/env bash
# Builds the release configuration of slxhelper for 64-bit Arm (optimised,
# link-time optimised, unused sections dropped, stripped, static) and prints
# the binary's size in bytes. Fails when it is larger than 1 MiB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" g++-aarch64-linux-gnu >&2
build="${SLX_RELEASE_BUILD:-$root/build-release}"
limit=1048576
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DSLX_RELEASE=ON -DBUILD_TESTING=OFF >&2
cmake --build "$build" -j"$(nproc)" --target slxhelper >&2
binary="$build/slxhelper"
# Strip once more in case a toolchain ignored -s; a stripped file is unchanged.
aarch64-linux-gnu-strip "$binary"
if LC_ALL=C readelf -l "$binary" | grep -q INTERP; then
  echo "$binary is not statically linked" >&2
  exit 1
fi
size=$(stat -c %s "$binary")
echo "$size"
if [ "$size" -gt "$limit" ]; then
  echo "$binary is $size bytes, more than the limit of $limit" >&2
  exit 1
fi
