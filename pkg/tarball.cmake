# Run by cpack's External generator on the staged install of the static build
# (CPACK_EXTERNAL_PACKAGE_SCRIPT): the tarball order-VERSION-linux-PROCESSOR.tar.gz
# of the one folder of that name, which holds bin/ with the three programs,
# share/man/man1/ with their manual pages, README.md, LICENSE and changelog. Two
# builds of one commit give the same bytes, whoever makes it, where and when:
# GNU tar takes the entries in the order of their names, each with the time of
# SOURCE_DATE_EPOCH (pkg/cpack.cmake), owner and group 0 by number alone, and the
# modes u=rwX,go=rX (755 for folders and programs, 644 for the rest) whatever the
# umask; gzip -n leaves out its own name and time.

cmake_minimum_required(VERSION 3.25)

find_program(ORDER_TAR tar REQUIRED)
find_program(ORDER_GZIP gzip REQUIRED)
execute_process(COMMAND ${ORDER_TAR} --version OUTPUT_VARIABLE version ERROR_QUIET)
if(NOT version MATCHES "GNU tar")
	message(FATAL_ERROR "the tarball needs GNU tar (${ORDER_TAR} is another), for --sort=name")
endif()
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
	message(FATAL_ERROR "no SOURCE_DATE_EPOCH for the tarball's times: \"$ENV{SOURCE_DATE_EPOCH}\"")
endif()

set(top ${CPACK_PACKAGE_FILE_NAME})
set(out ${CPACK_TOPLEVEL_DIRECTORY}/${top}.tar.gz)
foreach(p ordercon numgen orderdisk)
	if(NOT EXISTS ${CPACK_TOPLEVEL_DIRECTORY}/${top}/bin/${p})
		message(FATAL_ERROR "the staged install has no ${top}/bin/${p}")
	endif()
endforeach()
execute_process(
	COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${ORDER_TAR} --create --format=gnu --sort=name
		--mtime=@$ENV{SOURCE_DATE_EPOCH} --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX
		--directory=${CPACK_TOPLEVEL_DIRECTORY} ${top}
	COMMAND ${ORDER_GZIP} -9 -n
	OUTPUT_FILE ${out}
	RESULTS_VARIABLE rcs)
if(NOT rcs STREQUAL "0;0")
	message(FATAL_ERROR "tar or gzip failed: ${rcs}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${out})
