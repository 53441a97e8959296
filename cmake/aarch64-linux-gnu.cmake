# Cross build for 64-bit Arm Linux with Debian's GNU toolchain
# (g++-aarch64-linux-gnu). With SLX_STATIC the binary needs no C library on
# the target, so it also runs on a phone and under qemu-aarch64-static.
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DSLX_STATIC=ON
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Programs built for the target (test programs) run under user-mode emulation.
find_program(SLX_QEMU_AARCH64 qemu-aarch64-static)
if(SLX_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SLX_QEMU_AARCH64})
endif()

# Headers and libraries only from the cross toolchain's own tree; programs
# (cmake's helpers) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
