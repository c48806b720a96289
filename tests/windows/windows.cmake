# The Windows programs, cross-built with mingw-w64 by nested builds of this
# project, one with GCC and one with clang, each checked for what a stock Windows
# lacks, packaged, and run under wine through the same end-to-end tables as the
# native programs. Left out where the cross compiler or wine is missing
# (order_tests_left_out), and in the sanitizer build.

option(ORDER_WINDOWS_TESTS "Cross-build the Windows programs and test them under wine" ON)
if(NOT ORDER_WINDOWS_TESTS OR ORDER_SANITIZE)
	return()
endif()

find_program(ORDER_MINGW_CXX x86_64-w64-mingw32-g++)
find_program(ORDER_MINGW_OBJDUMP x86_64-w64-mingw32-objdump)
find_program(ORDER_MINGW_STRINGS x86_64-w64-mingw32-strings)
find_program(ORDER_WINE wine)
find_program(ORDER_WINEBOOT wineboot)
find_program(ORDER_WINESERVER wineserver)
find_program(ORDER_SETARCH setarch)
# The tools missing, and the packages that bring them: mingw-w64's compiler and
# binutils, wine's programs, and setarch (util-linux, on every Debian).
order_missing(ORDER_MINGW_CXX:x86_64-w64-mingw32-g++:g++-mingw-w64-x86-64
	ORDER_MINGW_OBJDUMP:x86_64-w64-mingw32-objdump:binutils-mingw-w64-x86-64
	ORDER_MINGW_STRINGS:x86_64-w64-mingw32-strings:binutils-mingw-w64-x86-64 ORDER_WINE:wine:wine
	ORDER_WINEBOOT:wineboot:wine ORDER_WINESERVER:wineserver:wine ORDER_SETARCH:setarch:util-linux)
if(missing)
	# wine64 beside wine: wine alone runs no 64-bit program.
	if("wine" IN_LIST packages)
		list(APPEND packages wine64)
	endif()
	# mingw-w64's compiler brings its binutils.
	if("g++-mingw-w64-x86-64" IN_LIST packages)
		list(REMOVE_ITEM packages binutils-mingw-w64-x86-64)
	endif()
	list(REMOVE_DUPLICATES packages)
	list(JOIN missing ", " missing)
	list(JOIN packages " " packages)
	order_tests_left_out("Windows tests" "they need ${missing} (apt-get install ${packages})")
	return()
endif()

find_program(ORDER_CLANG_CXX clang++)
if(NOT ORDER_CLANG_CXX)
	order_tests_left_out("Windows tests of the clang build" "they need clang++ (apt-get install clang)")
endif()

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
			-DSTEP=${step} -P ${CMAKE_CURRENT_LIST_DIR}/wine.cmake)
endforeach()
set_tests_properties(windows.wine.start PROPERTIES FIXTURES_SETUP wineprefix)
set_tests_properties(windows.wine.stop PROPERTIES FIXTURES_CLEANUP wineprefix)

# Debian's wine64 has no preloader to keep its fixed addresses free before it
# starts, and the kernel puts the heap of its loader (a program at a fixed address)
# anywhere in the GiB above it: about one start in a thousand finds its heap over
# the page that wine must map at 0x7ffe0000, and the program ends with status 1
# before it runs ("failed to map the shared user data", which WINEDEBUG=-all keeps
# quiet). Without randomisation the heap starts right after the loader, 48 MiB below:
# the end-to-end runs take --fixed-layout, and wine.cmake starts wineboot by setarch -R.
set(envargs)
foreach(e IN LISTS wineenv)
	list(APPEND envargs --env=${e})
endforeach()

# order_windows(TARGET PREFIX TOOLCHAIN ZIP): the Windows programs built in the
# folder TARGET with the toolchain file TOOLCHAIN, packed into the ZIP named ZIP,
# and their tests, named PREFIX...
function(order_windows target testprefix toolchain zip)
	set(win ${PROJECT_BINARY_DIR}/${target})
	ExternalProject_Add(${target}
		SOURCE_DIR ${PROJECT_SOURCE_DIR}
		BINARY_DIR ${win}
		CMAKE_ARGS
			-DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain}
			-DCMAKE_BUILD_TYPE=Release
			-DORDER_WERROR=${ORDER_WERROR}
			-DBUILD_TESTING=OFF
		INSTALL_COMMAND ""
		BUILD_ALWAYS ON
		USES_TERMINAL_BUILD ON)

	add_test(NAME ${testprefix}imports
		COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${ORDER_MINGW_OBJDUMP} -DBIN=${win}/bin
			-P ${CMAKE_CURRENT_LIST_DIR}/imports.cmake)

	add_test(NAME ${testprefix}vectormoves
		COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${ORDER_MINGW_OBJDUMP} -DBIN=${win}/bin
			-P ${CMAKE_CURRENT_LIST_DIR}/vectormoves.cmake)

	add_test(NAME ${testprefix}package
		COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND} -DBUILD=${win}
			-DOUT=${CMAKE_CURRENT_BINARY_DIR}/${target}-package
			-DNAME=${zip} -DVERSION=${PROJECT_VERSION} -DSOURCE=${PROJECT_SOURCE_DIR}
			-DOBJDUMP=${ORDER_MINGW_OBJDUMP} -DSTRINGS=${ORDER_MINGW_STRINGS}
			-P ${CMAKE_CURRENT_LIST_DIR}/package.cmake)

	add_test(NAME ${testprefix}fullcreate
		COMMAND ${CMAKE_COMMAND} -E env ${wineenv} ${CMAKE_COMMAND} -DWINE=${ORDER_WINE} -DSETARCH=${ORDER_SETARCH}
			-DWINBIN=${win}/bin -DBIN=${PROJECT_BINARY_DIR}/bin -DOUT=${CMAKE_CURRENT_BINARY_DIR}/${target}-fullcreate
			-P ${CMAKE_CURRENT_LIST_DIR}/fullcreate.cmake)
	set_tests_properties(${testprefix}fullcreate PROPERTIES FIXTURES_REQUIRED wineprefix SKIP_REGULAR_EXPRESSION "skipped: ")

	gtest_discover_tests(e2e
		TEST_PREFIX "${testprefix}"
		EXTRA_ARGS --bin=${win}/bin --exe=.exe --runner=${ORDER_WINE} --eol=crlf --fixed-layout ${envargs}
		PROPERTIES FIXTURES_REQUIRED wineprefix
		DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endfunction()

include(ExternalProject)
order_windows(windows "windows." mingw-w64.cmake order-${PROJECT_VERSION}-win64.zip)
if(ORDER_CLANG_CXX)
	order_windows(windowsclang "windows.clang." mingw-w64-clang.cmake order-${PROJECT_VERSION}-win64-clang.zip)
endif()
