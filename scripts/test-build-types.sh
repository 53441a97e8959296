#!/usr/bin/env bash
# Builds slxhelper and all its tests, warnings as errors, in each of CMake's
# standard build types with GCC, and in Release with Clang/libc++: the ways a
# distribution or a user builds it. Some warnings come only at one
# optimisation level (GCC's -Wrestrict and -Wmaybe-uninitialized among them),
# so each type is built; the tests are only built here, since the other
# stages of scripts/test.sh run them.
#
# RelWithDebInfo, the type a build gets when none is given, is the build
# folder of scripts/test.sh (build/), configured the same way, so that after
# it this stage adds nothing for that type.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" clang libc++-dev libc++abi-dev

# build_only FOLDER TYPE [CMAKE_OPTION...]; says how long it took, as this
# stage's share of CI's time is watched.
build_only() {
  local folder=$1 type=$2 start=$SECONDS
  shift 2
  echo "== $type: $(basename "$folder")"
  cmake -S "$root" -B "$folder" -DCMAKE_BUILD_TYPE="$type" -DBUILD_TESTING=ON -DSLX_WERROR=ON "$@" >/dev/null
  cmake --build "$folder" -j"$(nproc)"
  echo "== $type: $(basename "$folder") built in $((SECONDS - start)) s"
}

build_only "$root/build" RelWithDebInfo
build_only "$root/build-gcc-release" Release
build_only "$root/build-gcc-debug" Debug
build_only "$root/build-gcc-minsizerel" MinSizeRel
# As scripts/test-clang.sh configures it: GoogleTest built from its sources,
# since Debian's prebuilt one is for libstdc++.
CC=clang CXX=clang++ build_only "$root/build-clang-release" Release -DSLX_GTEST_FROM_SOURCE=ON \
  -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++
