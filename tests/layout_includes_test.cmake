# cmake -DSCRIPT=cmake/includes.cmake -DOUT=scratch -P layout_includes_test.cmake
#
# The check of includes by path (cmake/includes.cmake) on a scratch tree: each
# spelling that reaches into another folder is refused, by its file and line, and
# those that stay in their own folder are not; a tree of the latter alone passes.

cmake_minimum_required(VERSION 3.25)

# Each case: the source, the line it holds, and whether the check refuses it.
set(cases
	"ordercon/ordercon.cpp|#include \"../core/kernels.h\"|refused"
	"orderdisk/orderdisk.cpp|#include \"../files/sysio.h\"|refused"
	"numgen/numgen.cpp|  #  include \"../core/../files/sysio.h\"|refused"
	"tests/e2e/probe.cpp|#include \"../../core/kernels.h\"|refused"
	"bench/sort_bench.cpp|#include <../core/kernels.h>|refused"
	"fuzz/sort.cpp|#include \"${OUT}/tree/core/kernels.h\"|refused"
	"numtext/read.cpp|#include \"../numtext/../core/kernels.h\"|refused"
	"core/kernels/avx2.cpp|#include \"../../files/sysio.h\"|refused"
	"core/kernels/sse2.cpp|#include \"../blocks.h\"|kept"
	"tests/e2e/harness.cpp|#include \"../testutil.h\"|kept"
	"ordercon/draw.cpp|#include \"core/sort.h\"|kept"
	"numtext/write.cpp|// #include \"../core/kernels.h\" in a comment|kept")

file(REMOVE_RECURSE ${OUT})
foreach(header core/kernels.h core/blocks.h files/sysio.h tests/testutil.h)
	file(WRITE ${OUT}/tree/${header} "")
	file(WRITE ${OUT}/clean/${header} "")
endforeach()
foreach(c IN LISTS cases)
	string(REPLACE "|" ";" c "${c}")
	list(GET c 0 file)
	list(GET c 1 line)
	list(GET c 2 verdict)
	file(APPEND ${OUT}/tree/${file} "// a source\n${line}\n")
	if(verdict STREQUAL "kept")
		file(APPEND ${OUT}/clean/${file} "// a source\n${line}\n")
	endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${OUT}/tree -P ${SCRIPT}
	RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \t\n]+" " " said "${out}${err}")
if(rc EQUAL 0)
	message(FATAL_ERROR "the tree with includes that reach outside their folders passed:\n${out}${err}")
endif()
foreach(c IN LISTS cases)
	string(REPLACE "|" ";" c "${c}")
	list(GET c 0 file)
	list(GET c 2 verdict)
	string(FIND "${said}" "${file}:2:" at)
	if(verdict STREQUAL "refused" AND at EQUAL -1)
		message(FATAL_ERROR "${file}'s include was not refused:\n${out}${err}")
	elseif(verdict STREQUAL "kept" AND NOT at EQUAL -1)
		message(FATAL_ERROR "${file}'s include was refused:\n${out}${err}")
	endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${OUT}/clean -P ${SCRIPT}
	RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
	message(FATAL_ERROR "the tree of includes within their folders was refused:\n${out}${err}")
endif()
