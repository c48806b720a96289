# No source reaches into another folder of the tree by the spelling of its include:
#   cmake -DSOURCE=DIR [-DBINARY=DIR] -P cmake/includes.cmake
# The faces (order_face, order.cmake) keep a module's inside headers off every other
# target's include path, but a path written relative to the source, such as
# "../core/kernels.h" in a program or "../../files/sysio.h" in a test, or an
# absolute one, is found without any include path. So every .cpp and .h under
# SOURCE (but those of build/ and of the build folder BINARY) is read, and an
# include whose path is absolute, or holds a "..", must name a file, from the
# source's own folder, inside the same top folder of the tree as the source: a
# module's own subfolder may include its headers as "../blocks.h". An include in
# angle brackets never holds a "..": it is looked up on the include path alone.
# Each other one is named, with its file and line, and the script fails. The top
# CMakeLists.txt runs it at every configure, so that the build refuses such a
# source; the test layout.includes runs it on the tree, and layout.includes.refused
# (tests/layout_includes_test.cmake) on a scratch tree of includes it must refuse.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE)
	message(FATAL_ERROR "SOURCE, the root of the tree to read, is not set")
endif()
cmake_path(ABSOLUTE_PATH SOURCE NORMALIZE)
string(REGEX REPLACE "(.)/$" "\\1" SOURCE "${SOURCE}")
include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
order_sources(found)
set(refused)
foreach(f IN LISTS found)
	cmake_path(RELATIVE_PATH f BASE_DIRECTORY "${SOURCE}" OUTPUT_VARIABLE rel)
	string(REGEX MATCH "^[^/]+" top "${rel}")
	cmake_path(GET f PARENT_PATH here)
	file(STRINGS "${f}" lines)
	set(n 0)
	foreach(line IN LISTS lines)
		math(EXPR n "${n} + 1")
		if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">]")
			continue()
		endif()
		set(quote "${CMAKE_MATCH_1}")
		set(path "${CMAKE_MATCH_2}")
		set(dots OFF)
		if(path MATCHES "(^|/)\\.\\.(/|$)")
			set(dots ON)
		endif()
		cmake_path(IS_ABSOLUTE path absolute)
		if(NOT dots AND NOT absolute)
			continue()
		endif()
		set(why "")
		if(quote STREQUAL "<")
			set(why "is looked up on the include path, and leaves it")
		else()
			if(absolute)
				set(target "${path}")
			else()
				set(target "${here}/${path}")
			endif()
			cmake_path(NORMAL_PATH target)
			cmake_path(IS_PREFIX SOURCE "${target}" NORMALIZE intree)
			set(targettop "")
			if(intree)
				cmake_path(RELATIVE_PATH target BASE_DIRECTORY "${SOURCE}" OUTPUT_VARIABLE targetrel)
				string(REGEX MATCH "^[^/]+" targettop "${targetrel}")
			endif()
			if(NOT targettop STREQUAL top)
				set(why "reaches outside ${top}/")
			elseif(NOT EXISTS "${target}" OR IS_DIRECTORY "${target}")
				set(why "names no file of ${top}/ from here")
			endif()
		endif()
		if(why)
			string(STRIP "${line}" shown)
			list(APPEND refused "${rel}:${n}: ${shown}: ${why}")
		endif()
	endforeach()
endforeach()
if(refused)
	list(JOIN refused "\n" text)
	message(FATAL_ERROR "${text}\nan include by a path relative to the source, or an absolute one, reaches into "
		"another folder of the tree: include another module's face by MODULE/HEADER (cmake/order.cmake)")
endif()
