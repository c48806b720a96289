# The Windows programs, cross-built with mingw-w64 by a nested build of this
# project, checked for what a stock Windows lacks, packaged, and run under wine
# through the same end-to-end tables as the native programs. Left out, with a note,
# where the cross compiler or wine is missing (a configure error instead with
# ORDER_REQUIRE_ALL_TESTS, as CI sets it), and in the sanitizer build.

option(ORDER_WINDOWS_TESTS "Cross-build the Windows programs and test them under wine" ON)
if(NOT ORDER_WINDOWS_TESTS OR ORDER_SANITIZE)
	return()
endif()

find_program(ORDER_MINGW_CXX x86_64-w64-mingw32-g++)
find_program(ORDER_MINGW_OBJDUMP x86_64-w64-mingw32-objdump)
find_program(ORDER_WINE wine)
find_program(ORDER_WINEBOOT wineboot)
find_program(ORDER_WINESERVER wineserver)
find_program(ORDER_SETARCH setarch)
if(NOT ORDER_MINGW_CXX OR NOT ORDER_MINGW_OBJDUMP OR NOT ORDER_WINE OR NOT ORDER_WINEBOOT
		OR NOT ORDER_WINESERVER OR NOT ORDER_SETARCH)
	set(why "they need x86_64-w64-mingw32-g++, x86_64-w64-mingw32-objdump, wine, wineboot, wineserver and setarch")
	if(ORDER_REQUIRE_ALL_TESTS)
		message(FATAL_ERROR "Windows tests cannot be built: ${why} (apt-get install g++-mingw-w64-x86-64 wine wine64)")
	endif()
	message(STATUS "Windows tests left out: ${why}")
	return()
endif()

set(win ${PROJECT_BINARY_DIR}/windows)
include(ExternalProject)
ExternalProject_Add(windows
	SOURCE_DIR ${PROJECT_SOURCE_DIR}
	BINARY_DIR ${win}
	CMAKE_ARGS
		-DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
		-DCMAKE_BUILD_TYPE=Release
		-DORDER_WERROR=${ORDER_WERROR}
		-DBUILD_TESTING=OFF
	INSTALL_COMMAND ""
	BUILD_ALWAYS ON
	USES_TERMINAL_BUILD ON)

# One wine prefix and one wine server for the whole run, started by the first test
# and stopped by the last; quiet, and without the .NET and HTML engines that a
# console program never needs.
set(prefix ${PROJECT_BINARY_DIR}/wineprefix)
set(wineenv WINEPREFIX=${prefix} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
foreach(step start stop)
	add_test(NAME windows.wine.${step}
		COMMAND ${CMAKE_COMMAND} -E env ${wineenv} ${CMAKE_COMMAND}
			-DWINESERVER=${ORDER_WINESERVER} -DWINEBOOT=${ORDER_WINEBOOT} -DSETARCH=${ORDER_SETARCH}
			-DPREFIX=${prefix}
			-DSTEP=${step} -P ${CMAKE_CURRENT_SOURCE_DIR}/wine.cmake)
endforeach()
set_tests_properties(windows.wine.start PROPERTIES FIXTURES_SETUP wineprefix)
set_tests_properties(windows.wine.stop PROPERTIES FIXTURES_CLEANUP wineprefix)

add_test(NAME windows.imports
	COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${ORDER_MINGW_OBJDUMP} -DBIN=${win}/bin
		-P ${CMAKE_CURRENT_SOURCE_DIR}/windows_imports.cmake)

add_test(NAME windows.vectormoves
	COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${ORDER_MINGW_OBJDUMP} -DBIN=${win}/bin
		-P ${CMAKE_CURRENT_SOURCE_DIR}/windows_vectormoves.cmake)

add_test(NAME windows.package
	COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND} -DBUILD=${win}
		-DOUT=${CMAKE_CURRENT_BINARY_DIR}/package
		-P ${CMAKE_CURRENT_SOURCE_DIR}/windows_package.cmake)

# Debian's wine64 has no preloader to keep its fixed addresses free before it
# starts, and the kernel puts the heap of its loader (a program at a fixed address)
# anywhere in the GiB above it: about one start in a thousand finds its heap over
# the page that wine must map at 0x7ffe0000, and the program ends with status 1
# before it runs ("failed to map the shared user data", which WINEDEBUG=-all keeps
# quiet). Without randomisation the heap starts right after the loader, 48 MiB below.
set(envargs)
foreach(e IN LISTS wineenv)
	list(APPEND envargs --env=${e})
endforeach()
gtest_discover_tests(e2e
	TEST_PREFIX "windows."
	EXTRA_ARGS --bin=${win}/bin --exe=.exe --runner=${ORDER_WINE} --eol=crlf --fixed-layout ${envargs}
	PROPERTIES FIXTURES_REQUIRED wineprefix
	DISCOVERY_TIMEOUT 60)
