# Included by cpack.cmake for the Debian package: its Architecture and Depends, for
# the processor that the programs were built for. cpack would name the build
# machine's (amd64 for a cross build too), and its own run of dpkg-shlibdeps finds
# no libraries of another processor.
#
# dpkg-architecture names the processor of the build's multiarch triple
# (CPACK_ORDER_MULTIARCH: aarch64-linux-gnu is arm64). dpkg-shlibdeps gives the
# packages of the libraries that the programs (CPACK_ORDER_PROGRAMS) link, found in
# the cross compiler's folder for a cross build (CPACK_ORDER_LIBDIRS, its -l
# options), whose packages name those of that processor as libc6:arm64: on a
# package for that processor the same dependency is plain libc6.

find_program(ORDER_DPKG_ARCHITECTURE dpkg-architecture)
find_program(ORDER_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT ORDER_DPKG_ARCHITECTURE OR NOT ORDER_DPKG_SHLIBDEPS)
	message(FATAL_ERROR "the Debian package needs dpkg-architecture and dpkg-shlibdeps (apt-get install dpkg-dev)")
endif()

execute_process(COMMAND ${ORDER_DPKG_ARCHITECTURE} -t${CPACK_ORDER_MULTIARCH} -qDEB_HOST_ARCH
	OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE
	RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0 OR NOT arch MATCHES "^[a-z0-9-]+$")
	message(FATAL_ERROR "dpkg-architecture knows no Debian processor for \"${CPACK_ORDER_MULTIARCH}\"")
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${arch})

# dpkg-shlibdeps runs in a folder with a debian/control, empty will do.
set(dir ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps)
file(REMOVE_RECURSE ${dir})
file(WRITE ${dir}/debian/control "")
execute_process(COMMAND ${ORDER_DPKG_SHLIBDEPS} ${CPACK_ORDER_LIBDIRS} -O ${CPACK_ORDER_PROGRAMS}
	WORKING_DIRECTORY ${dir}
	OUTPUT_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE
	ERROR_VARIABLE err RESULT_VARIABLE rc)
file(REMOVE_RECURSE ${dir})
if(NOT rc EQUAL 0 OR NOT out MATCHES "^shlibs:Depends=(.+)$")
	message(FATAL_ERROR "dpkg-shlibdeps failed (${rc}):\n${err}${out}")
endif()
string(REPLACE ":${arch} " " " depends "${CMAKE_MATCH_1} ")
string(REPLACE ":${arch}," "," depends "${depends}")
string(STRIP "${depends}" depends)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
message(STATUS "Debian package for ${arch}, depends on ${depends}")
