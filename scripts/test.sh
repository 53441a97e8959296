#!/usr/bin/env bash
# Installs what is missing, builds slxhelper with its tests and runs them all:
# the GCC build with every unit and end-to-end test, the module's scripts and
# its page (CTest labels module and page), then each further stage. Warnings
# are errors in every build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --page
build="$root/build"
cmake -S "$root" -B "$build" -DBUILD_TESTING=ON -DSLX_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
# Built, not run: each of CMake's build types with GCC, and Release with Clang/libc++.
"$root/scripts/test-build-types.sh"
# Every unit and end-to-end test again under ASan+UBSan, then each fuzz target for a minute.
"$root/scripts/test-sanitizers.sh"
"$root/scripts/fuzz.sh" 60
"$root/scripts/test-clang.sh"
# The arm64 unit tests, then the e2e suite against the hardened arm64
# release (which scripts/release.sh checks for hardening and the 1 MiB limit).
"$root/scripts/test-arm64.sh"
"$root/scripts/check-reproducible.sh"
# The release and its module zip on the arm64 kernels phones run, under
# full-system QEMU: 4 and 16 KB pages, f2fs and ext4, binder, real power cuts.
"$root/scripts/phone-lab.sh"
