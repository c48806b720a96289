# Every C++ source of the project in the style of .clang-format, by the targets
# format and format-check (CMakeLists.txt) at build time, so that a file added
# since configuring is taken too, or with nothing configured (.ci/run format):
#   cmake [-DCLANG_FORMAT=clang-format-14] -DSOURCE=DIR [-DBINARY=DIR] -DMODE=fix|check -P cmake/format.cmake
# fix rewrites every source that differs, in place; check changes nothing and fails
# on any source that differs, naming each place. The sources are the .cpp and .h
# files under SOURCE, but for those of build/ and of the build folder BINARY. With
# no CLANG_FORMAT, the script finds clang-format-14 or clang-format itself.

cmake_minimum_required(VERSION 3.25)

if(NOT CLANG_FORMAT)
	find_program(CLANG_FORMAT NAMES clang-format-14 clang-format)
endif()
if(NOT CLANG_FORMAT)
	message(FATAL_ERROR "no clang-format was found (apt-get install clang-format-14)")
endif()
cmake_path(ABSOLUTE_PATH SOURCE NORMALIZE)
string(REGEX REPLACE "(.)/$" "\\1" SOURCE "${SOURCE}")
include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
order_sources(sources)
if(MODE STREQUAL "fix")
	set(how -i)
elseif(MODE STREQUAL "check")
	set(how --dry-run -Werror)
else()
	message(FATAL_ERROR "MODE is fix or check, not \"${MODE}\"")
endif()
execute_process(COMMAND "${CLANG_FORMAT}" ${how} ${sources} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 AND MODE STREQUAL "check")
	message(FATAL_ERROR "the sources above are not in the style of .clang-format: the target format (or the same script with -DMODE=fix) rewrites them")
elseif(NOT rc EQUAL 0)
	message(FATAL_ERROR "${CLANG_FORMAT} failed (status ${rc})")
endif()
