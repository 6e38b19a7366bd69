# Cross build for aarch64 Linux with Debian's g++-aarch64-linux-gnu; the tests
# run under qemu's user-mode emulator with the target's libraries from the
# cross sysroot (packages g++-aarch64-linux-gnu and qemu-user-static or
# qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(DRAWDOWN_SYSROOT /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${DRAWDOWN_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# An absolute path: the tests start the program through it themselves.
find_program(DRAWDOWN_QEMU NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${DRAWDOWN_QEMU} -L ${DRAWDOWN_SYSROOT})

# GoogleTest for the target from Debian's source package.
set(DRAWDOWN_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source, built for the target")
