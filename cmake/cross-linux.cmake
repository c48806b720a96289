# What the Linux cross builds share, for the processor that the including toolchain
# file names in CMAKE_SYSTEM_PROCESSOR and ORDER_TRIPLE: Debian's cross compiler,
# its libraries and headers alone, and qemu-user to run what is built (the tests
# at build time and under ctest, and the programs that the end-to-end tests start).
set(CMAKE_CXX_COMPILER ${ORDER_TRIPLE}-g++)
# GoogleTest's sources, which the tests build, enable C as well.
set(CMAKE_C_COMPILER ${ORDER_TRIPLE}-gcc)

set(CMAKE_FIND_ROOT_PATH /usr/${ORDER_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ORDER_QEMU_USER qemu-${CMAKE_SYSTEM_PROCESSOR})
if(ORDER_QEMU_USER)
	set(CMAKE_CROSSCOMPILING_EMULATOR ${ORDER_QEMU_USER} -L /usr/${ORDER_TRIPLE})
endif()
