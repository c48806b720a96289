# Cross build for 64-bit ARM Linux with Debian's cross compiler (package
# g++-aarch64-linux-gnu); the tests run under qemu-user (package qemu-user), with
# the target's libraries from the cross compiler's folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ORDER_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
