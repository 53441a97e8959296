#!/usr/bin/env bash
# Builds slxhelper and all its tests with Clang and libc++ (the compiler and
# C++ library of Android's NDK) and runs every test but the page's, which
# run in the GCC build alone. GoogleTest is built from its sources there,
# since Debian's prebuilt one is for libstdc++.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" clang libc++-dev libc++abi-dev
build="${SLX_CLANG_BUILD:-$root/build-clang}"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DBUILD_TESTING=ON -DSLX_WERROR=ON -DSLX_GTEST_FROM_SOURCE=ON \
  -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++ >/dev/null
cmake --build "$build" -j"$(nproc)"
# The page tests drive the tool as the GCC build's run does; they run there alone.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -LE page
