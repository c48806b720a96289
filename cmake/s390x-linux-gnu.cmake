# Cross build for IBM Z Linux, the big-endian 64-bit Linux, with Debian's cross
# compiler (package g++-s390x-linux-gnu); the tests run under qemu-user (package
# qemu-user), with the target's libraries from the cross compiler's folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(ORDER_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
