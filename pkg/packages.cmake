# CPack's setup, when configuring: the packages, a ZIP for Windows and a Debian
# package elsewhere (the windows and deb presets), which hold what the install
# rules install. Included by the top CMakeLists.txt after every install rule;
# cpack itself reads pkg/cpack.cmake, pkg/debfields.cmake and pkg/modes.cmake when
# it packs.
set(CPACK_PACKAGE_VENDOR "order")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description, in lines of under 80 columns as Debian's tools show it.
set(CPACK_PACKAGE_DESCRIPTION "\
Three small console programs that sort 32-bit signed integers with quicksort
over Hoare's partition scheme, and a generator of data for them:
ordercon sorts up to 31 integers read from standard input; numgen writes
pseudo-random integers to rdata.txt; orderdisk sorts up to 131071 integers
from rdata.txt into sorted.txt. Each reads the count of values from
standard input.")
# Every file of a package carries the time of the last commit, or the caller's
# SOURCE_DATE_EPOCH, so that a package is the same from one build to the next; the
# Debian package names the processor the programs were built for, and the packages
# of the libraries they link (pkg/cpack.cmake, at package time).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/pkg/cpack.cmake)
set(CPACK_ORDER_SOURCE_DIR ${PROJECT_SOURCE_DIR})
# The package's folders and files get the usual modes whatever the umask
# (pkg/modes.cmake, before and after the package is packed).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/pkg/modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/pkg/modes.cmake)
# The programs of either package are stripped of their symbols and debugging
# sections; those of the build folder keep them, for debugging.
set(CPACK_STRIP_FILES ON)
if(WIN32)
	set(CPACK_GENERATOR ZIP)
	# The ZIP that is handed out is the GCC build's (the windows preset). The
	# clang build's, which is tested as much, is named apart, so that the two are
	# never taken for one another.
	if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
		set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64-clang)
	endif()
elseif(ORDER_STATIC)
	# The static programs' tarball, order-VERSION-linux-PROCESSOR.tar.gz, made by
	# GNU tar and gzip from cpack's staged install (pkg/tarball.cmake).
	set(CPACK_GENERATOR External)
	set(CPACK_EXTERNAL_ENABLE_STAGING ON)
	set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/pkg/tarball.cmake)
	set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
	set(CPACK_PACKAGING_INSTALL_PREFIX /)
else()
	set(CPACK_GENERATOR DEB)
	set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
	set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
	set(CPACK_DEBIAN_PACKAGE_MAINTAINER "order developers <order@example.org>")
	# Programs and no library, so that a package of another processor satisfies a
	# dependency on it as well (Multi-Arch: foreign). cpack has no variable for
	# the field: it follows the Section on a line of its own.
	set(CPACK_DEBIAN_PACKAGE_SECTION "utils\nMulti-Arch: foreign")
	# For pkg/debfields.cmake: the processor's multiarch triple, the programs, and
	# for a cross build the folders of its processor's libraries.
	set(CPACK_ORDER_MULTIARCH ${CMAKE_LIBRARY_ARCHITECTURE})
	set(CPACK_ORDER_PROGRAMS ${PROJECT_BINARY_DIR}/bin/ordercon ${PROJECT_BINARY_DIR}/bin/numgen
		${PROJECT_BINARY_DIR}/bin/orderdisk)
	set(CPACK_ORDER_LIBDIRS)
	if(CMAKE_CROSSCOMPILING)
		foreach(root IN LISTS CMAKE_FIND_ROOT_PATH)
			list(APPEND CPACK_ORDER_LIBDIRS -l${root}/lib)
		endforeach()
	endif()
endif()
include(CPack)
