# cmake -DSCRIPT=skips.cmake -DFIXTURE=skips/LastTest.log -DEXPECTED=skips/expected.txt -DOUT=scratch -P skips_test.cmake
#
# The skips report on a small log of four tests: two skipped for one reason under
# their names without the parameter, one for a reason of two lines with the
# characters a CMake list gives a meaning to, one passed and not listed though a
# line of its output ends as a skip's does; on a log
# of a run without skips; and its failure where there is no log.

cmake_minimum_required(VERSION 3.25)

function(report log result output)
	execute_process(COMMAND ${CMAKE_COMMAND} -DLOG=${log} -P ${SCRIPT}
		RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
	set(${result} ${rc} PARENT_SCOPE)
	set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
configure_file(${FIXTURE} ${OUT}/LastTest.log COPYONLY)
report(${OUT}/LastTest.log rc out)
file(READ ${EXPECTED} want)
if(NOT rc EQUAL 0 OR NOT out STREQUAL want)
	message(FATAL_ERROR "status ${rc}, printed:\n${out}\nexpected:\n${want}")
endif()
file(READ ${OUT}/LastTestsSkipped.log kept)
if(NOT kept STREQUAL want)
	message(FATAL_ERROR "LastTestsSkipped.log holds:\n${kept}")
endif()

file(WRITE ${OUT}/LastTest.log "Start testing: Dec 31 20:44 UTC\n1/1 Test: native.Passes\n[  PASSED  ] 1 test.\n")
report(${OUT}/LastTest.log rc out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "No test was skipped in the last test run.\n")
	message(FATAL_ERROR "a run without skips: status ${rc}, printed:\n${out}")
endif()

file(REMOVE ${OUT}/LastTest.log)
report(${OUT}/LastTest.log rc out)
if(rc EQUAL 0 OR NOT out MATCHES "no test run to report on")
	message(FATAL_ERROR "no log: status ${rc}, printed:\n${out}")
endif()
