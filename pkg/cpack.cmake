# Read by cpack before it builds a package (CPACK_PROJECT_CONFIG_FILE): the time
# that every file of the package carries, and for the Debian package its processor
# and the packages its programs need (debfields.cmake).
#
# The time, for the Debian package and the Windows ZIP alike, so that two builds
# of one checkout give the same bytes: cpack takes the time from SOURCE_DATE_EPOCH. Where the caller sets none, it is
# the time of the last commit of the checkout (CPACK_ORDER_SOURCE_DIR), where that
# folder is the top of its own work tree; and where there is no git or no such
# repository, as in an unpacked source archive (inside another repository or not),
# the time of the top entry of pkg/changelog, the time Debian's own package builds
# take.

if(CPACK_GENERATOR STREQUAL "DEB")
	include(${CMAKE_CURRENT_LIST_DIR}/debfields.cmake)
endif()

# A ZIP entry's time is a DOS time, a date and a time of day with no zone, which
# libarchive takes from the file's time in the local zone: fixed to UTC for this
# run of cpack, so that the ZIP is the same wherever it is made. The Debian
# package's tar members carry seconds since the epoch and need no zone.
set(ENV{TZ} UTC0)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
	return()
endif()

# git -C walks up from the folder to any repository around it: a source archive
# unpacked inside another repository would get that one's time. So the log is
# read only where the source folder is the top of its own work tree.
find_program(ORDER_GIT git)
if(ORDER_GIT)
	execute_process(COMMAND ${ORDER_GIT} -C ${CPACK_ORDER_SOURCE_DIR} rev-parse --show-toplevel
		OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
		RESULT_VARIABLE rc ERROR_QUIET)
	file(REAL_PATH "${CPACK_ORDER_SOURCE_DIR}" source)
	if(rc EQUAL 0 AND NOT top STREQUAL "")
		file(REAL_PATH "${top}" top)
	endif()
	if(rc EQUAL 0 AND top STREQUAL source)
		execute_process(COMMAND ${ORDER_GIT} -C ${CPACK_ORDER_SOURCE_DIR} log -1 --format=%ct
			OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
			RESULT_VARIABLE rc ERROR_QUIET)
		if(rc EQUAL 0 AND epoch MATCHES "^[0-9]+$")
			set(ENV{SOURCE_DATE_EPOCH} ${epoch})
			return()
		endif()
	endif()
endif()

# The entry's last line: " -- NAME <MAIL>  Thu, 31 Dec 2026 12:00:00 +0000".
file(STRINGS ${CPACK_ORDER_SOURCE_DIR}/pkg/changelog trailer REGEX "^ -- " LIMIT_COUNT 1)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) ([-+])([0-9][0-9])([0-9][0-9])$")
	message(FATAL_ERROR "no git log in ${CPACK_ORDER_SOURCE_DIR}, and pkg/changelog has no entry dated as Debian dates them: ${trailer}")
endif()
set(day ${CMAKE_MATCH_1})
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1")
set(year ${CMAKE_MATCH_3})
math(EXPR seconds "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
math(EXPR offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
# Days since 1970-01-01 of a date of the Gregorian calendar, counted in a year that
# begins on 1 March, so that the leap day falls at its end.
if(month LESS_EQUAL 2)
	math(EXPR year "${year} - 1")
	math(EXPR month "${month} + 9")
else()
	math(EXPR month "${month} - 3")
endif()
math(EXPR days "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400 + (153 * ${month} + 2) / 5 + ${day} - 1 - 719468")
math(EXPR epoch "${days} * 86400 + ${seconds} - ${offset}")
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
