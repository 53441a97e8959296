#!/usr/bin/env bash
# Builds the release configuration of slxhelper for Android phones (arm64-v8a)
# with the Android NDK: its Clang, its libc++ linked in statically, Android's
# C library, minimum API level 31. Needs an NDK of release r25 or newer in
# $ANDROID_NDK; prints the path of the binary.
#
#   ANDROID_NDK=/path/to/android-ndk scripts/build-ndk.sh [BUILD_DIR]
#
# API level 31 (Android 12) is the first release whose system puts every app
# process in its own cgroup v2 group /sys/fs/cgroup/uid_<uid>/pid_<pid> with a
# cgroup.freeze file, which is what the tool writes (Android 16 keeps the same
# groups under apps/ and system/, found with the same calls). Earlier releases
# have nothing there for it to freeze.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ndk="${ANDROID_NDK:?set ANDROID_NDK to the folder of the Android NDK (r25 or newer)}"
toolchain="$ndk/build/cmake/android.toolchain.cmake"
[ -f "$toolchain" ] || { echo "no $toolchain: is ANDROID_NDK the NDK's folder?" >&2; exit 1; }
build="${1:-$root/build-ndk}"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DANDROID_ABI=arm64-v8a -DANDROID_PLATFORM=android-31 -DANDROID_STL=c++_static \
  -DSLX_RELEASE=ON -DBUILD_TESTING=OFF -DSLX_WERROR=ON >&2
cmake --build "$build" -j"$(nproc)" --target slxhelper >&2
echo "$build/slxhelper"
