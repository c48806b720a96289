# Runs cpack on the Windows build and fails unless the ZIP holds exactly the three
# programs, the README and the LICENSE.
# Arguments: -DCPACK=cpack -DBUILD=the Windows build folder -DOUT=scratch folder

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CPACK} -G ZIP -B ${OUT} --config ${BUILD}/CPackConfig.cmake
	RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
	message(FATAL_ERROR "cpack failed (${rc})")
endif()

file(GLOB zips ${OUT}/*.zip)
list(LENGTH zips k)
if(NOT k EQUAL 1)
	message(FATAL_ERROR "expected one ZIP in ${OUT}, found: ${zips}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zips}
	OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
	message(FATAL_ERROR "cannot list ${zips}")
endif()
# The entries below the package's top folder, files only.
string(REPLACE "\n" ";" entries "${listing}")
set(files)
foreach(e IN LISTS entries)
	if(e MATCHES "^[^/]+/(.*[^/])$")
		list(APPEND files ${CMAKE_MATCH_1})
	endif()
endforeach()
list(SORT files)
set(want LICENSE README.md bin/numgen.exe bin/ordercon.exe bin/orderdisk.exe)
if(NOT files STREQUAL want)
	message(FATAL_ERROR "the ZIP holds\n${listing}\nexpected ${want}")
endif()
message(STATUS "${zips}: ${files}")
