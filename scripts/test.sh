#!/usr/bin/env bash
# Installs what is missing, builds slxhelper with its tests and runs them all:
# the GCC build with every unit and end-to-end test, then each further stage.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build"
cmake -S "$root" -B "$build" -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
# Every unit and end-to-end test again under ASan+UBSan, then each fuzz target for a minute.
"$root/scripts/test-sanitizers.sh"
"$root/scripts/fuzz.sh" 60
"$root/scripts/test-clang.sh"
"$root/scripts/test-arm64.sh"
# A plain assignment, so that a binary over the limit fails the run.
release_size=$("$root/scripts/release-size.sh")
echo "release arm64 binary: $release_size bytes (limit 1048576)"
