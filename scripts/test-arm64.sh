#!/usr/bin/env bash
# Cross-builds slxhelper for 64-bit Arm, linked statically, with its unit
# tests, and runs them under QEMU user-mode emulation; then builds the
# hardened release (scripts/release.sh) and runs the whole end-to-end suite
# (built for this machine) against it, the file that goes onto a device,
# which the sandbox starts through the emulator.
#
#   SLX_HOST_BUILD   host build whose e2e programs are used (default: build,
#                    as scripts/test.sh leaves it); built here if needed
#   SLX_ARM64_BUILD  the arm64 test build (default: build-arm64)
#   SLX_RELEASE_BUILD  the release build (default: build-release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" g++-aarch64-linux-gnu qemu-user-static
arm64="${SLX_ARM64_BUILD:-$root/build-arm64}"
host="${SLX_HOST_BUILD:-$root/build}"
qemu=qemu-aarch64-static

# The unit-test programs: one per source folder that holds tests.
unit_targets=()
for dir in "$root"/src/*/; do
  compgen -G "$dir*_test.cc" >/dev/null && unit_targets+=("$(basename "$dir")_tests")
done
e2e_targets=()
for source in "$root"/tests/e2e/*_test.cc; do
  [ -e "$source" ] && e2e_targets+=("e2e_$(basename "$source" .cc)")
done

# Everything static, so that the emulator needs no arm64 C library on this
# machine.
cmake -S "$root" -B "$arm64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DSLX_STATIC=ON -DCMAKE_EXE_LINKER_FLAGS=-static -DBUILD_TESTING=ON -DSLX_GTEST_FROM_SOURCE=ON -DSLX_WERROR=ON >/dev/null
cmake --build "$arm64" -j"$(nproc)" --target "${unit_targets[@]}"

echo "== arm64 unit tests under $qemu"
ctest --test-dir "$arm64" -L unit --output-on-failure -j"$(nproc)"

echo "== arm64 release"
"$root/scripts/release.sh"
binary="$root/out/release/slxhelper"
LC_ALL=C readelf -h "$binary" | grep -q "Machine:.*AArch64" || { echo "$binary is not an arm64 program" >&2; exit 1; }

# The e2e programs themselves run here natively; only the tool is arm64.
# Configured again (its cached settings kept) so that it knows of e2e files
# added since it was last configured.
cmake -S "$root" -B "$host" -DBUILD_TESTING=ON -DSLX_WERROR=ON >/dev/null
cmake --build "$host" -j"$(nproc)" --target "${e2e_targets[@]}"

# The emulator starts it with argument zero "slxhelper", as on a device.
device=$(mktemp -d)
trap 'rm -rf "$device"' EXIT
usage=$(SLX_RUNNER=$qemu "$root/scripts/sandbox.sh" "$device" "$binary" -help 2>&1 || true)
grep -q "^Usage of slxhelper:$" <<<"$usage" || { echo "the arm64 binary doesn't run in the sandbox:" >&2; echo "$usage" >&2; exit 1; }

echo "== end-to-end tests against the arm64 release under $qemu"
SLXHELPER_BINARY="$binary" SLX_RUNNER=$qemu ctest --test-dir "$host" -L e2e --output-on-failure -j"$(nproc)"
# CTest names the tests it skipped but not why: their own reasons, each
# once, with how many tests gave it.
grep -A1 ': Skipped$' "$host/Testing/Temporary/LastTest.log" | grep -v -e ': Skipped$' -e '^--$' | sort | uniq -c |
  sed 's/^ *\([0-9]*\) /skipped \1: /' || true
