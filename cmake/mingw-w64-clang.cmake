# Cross build for 64-bit Windows with clang (package clang), as MSYS2's CLANG64
# users build, on the C++ library, C run time and linker of Debian's mingw-w64
# GCC (package g++-mingw-w64-x86-64), whose win32-thread variant the GCC build
# uses too.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${MINGW_TRIPLE})

# clang finds the mingw-w64 headers and libraries, but not libstdc++ in the GCC
# folder of the newest version (named like 12-win32).
file(GLOB gccdirs LIST_DIRECTORIES true /usr/lib/gcc/${MINGW_TRIPLE}/*-win32)
list(SORT gccdirs COMPARE NATURAL)
list(POP_BACK gccdirs gcc)
if(NOT gcc)
	message(FATAL_ERROR "no /usr/lib/gcc/${MINGW_TRIPLE}/*-win32: clang's Windows build needs Debian's mingw-w64 GCC (apt-get install g++-mingw-w64-x86-64)")
endif()
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
	${gcc}/include/c++ ${gcc}/include/c++/${MINGW_TRIPLE} ${gcc}/include/c++/backward)
set(CMAKE_EXE_LINKER_FLAGS_INIT -L${gcc})
