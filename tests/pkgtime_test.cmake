# cmake -DSOURCE=... -DOUT=... -DGIT=... -P pkgtime_test.cmake
#
# The time that pkg/cpack.cmake gives a package: a copy of the sources unpacked
# inside another repository, whose last commit is of 2001, takes pkg/changelog's
# date and not that commit's; the checkout at the top of its own work tree takes
# its last commit's.

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/outer/src/pkg")
file(COPY "${SOURCE}/pkg/cpack.cmake" "${SOURCE}/pkg/changelog" DESTINATION "${OUT}/outer/src/pkg")

function(git)
	execute_process(COMMAND ${GIT} -C "${OUT}/outer" -c user.name=t -c user.email=t@t.invalid ${ARGN}
		RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
	if(NOT rc EQUAL 0)
		message(FATAL_ERROR "git ${ARGN}: ${err}")
	endif()
endfunction()
set(ENV{GIT_AUTHOR_DATE} "2001-02-03T00:00:00+0000")
set(ENV{GIT_COMMITTER_DATE} "2001-02-03T00:00:00+0000")
git(init -q)
git(commit -q --allow-empty -m outer)
unset(ENV{GIT_AUTHOR_DATE})
unset(ENV{GIT_COMMITTER_DATE})

# The time cpack.cmake sets for the sources in dir.
function(epochof dir var)
	file(WRITE "${OUT}/probe.cmake" "set(CPACK_GENERATOR ZIP)\n"
		"set(CPACK_ORDER_SOURCE_DIR \"${dir}\")\n"
		"include(\"${dir}/pkg/cpack.cmake\")\n"
		"message(\"\$ENV{SOURCE_DATE_EPOCH}\")\n")
	execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=SOURCE_DATE_EPOCH ${CMAKE_COMMAND} -P "${OUT}/probe.cmake"
		RESULT_VARIABLE rc ERROR_VARIABLE got ERROR_STRIP_TRAILING_WHITESPACE)
	if(NOT rc EQUAL 0)
		message(FATAL_ERROR "cpack.cmake failed for ${dir}: ${got}")
	endif()
	set(${var} "${got}" PARENT_SCOPE)
endfunction()

# pkg/changelog's top entry, " -- NAME <MAIL>  Thu, 31 Dec 2026 12:00:00 +0000",
# as date reads it.
file(STRINGS "${SOURCE}/pkg/changelog" trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^.*>  " "" when "${trailer}")
execute_process(COMMAND date -d "${when}" +%s OUTPUT_VARIABLE changelog OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT changelog MATCHES "^[0-9]+$")
	message(FATAL_ERROR "date cannot read pkg/changelog's date: ${when}")
endif()

epochof("${OUT}/outer/src" nested)
if(NOT nested STREQUAL changelog)
	message(FATAL_ERROR "sources inside another repository got the time ${nested}, not pkg/changelog's ${changelog} (the other repository's commit is 981158400)")
endif()

# The checkout itself, where it is the top of a work tree, takes its commit's time.
execute_process(COMMAND ${GIT} -C "${SOURCE}" rev-parse --show-toplevel OUTPUT_VARIABLE top
	OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
if(rc EQUAL 0)
	file(REAL_PATH "${top}" top)
	file(REAL_PATH "${SOURCE}" source)
endif()
if(rc EQUAL 0 AND top STREQUAL source)
	execute_process(COMMAND ${GIT} -C "${SOURCE}" log -1 --format=%ct OUTPUT_VARIABLE commit
		OUTPUT_STRIP_TRAILING_WHITESPACE)
	epochof("${SOURCE}" own)
	if(NOT own STREQUAL commit)
		message(FATAL_ERROR "the checkout got the time ${own}, not its last commit's ${commit}")
	endif()
	message(STATUS "checkout: ${own}, the last commit's time")
else()
	message(STATUS "the sources are no checkout of their own: only the nested copy was tried")
endif()
message(STATUS "sources inside another repository: ${nested}, pkg/changelog's time")
