# cmake -DWINESERVER=... -DWINEBOOT=... -DSETARCH=... -DPREFIX=... -DSTEP=start|stop -P wine.cmake
# (with WINEPREFIX and WINEDEBUG in the environment)
#
# start: the one wine server of the test run, then the prefix and wine's own
# background programs (services.exe and the like). Debian's wineserver quits the
# moment its last program ends (it runs with -p0), and a program that starts in
# that moment can lose the race with the shutdown and end with status 1 before it
# runs at all. Wine's background programs end a while after the last program too,
# and whichever test's program starts them again lends them its standard output,
# which then stays open until they end, long after the program itself. So the
# server is started first, kept up for ten minutes after its last program (-p600),
# and the background programs are started here, with their output in files; the
# stop step ends it all, and a run that never reaches it is cleaned up by the
# next run's start step, or by the server itself ten minutes later.
# wineboot and the programs it starts run without address space randomisation, as
# the tests' programs do (windows.cmake says why).
# stop: ends the server and its background programs, and waits until they are gone.

function(wine what)
	set(log ${PREFIX}/${what}.log)
	execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc
		INPUT_FILE /dev/null OUTPUT_FILE ${log} ERROR_FILE ${log})
	if(NOT rc EQUAL 0)
		file(READ ${log} why)
		message(FATAL_ERROR "${ARGN} failed (${rc}): ${why}")
	endif()
endfunction()

function(stop)
	# Status 1 only says that no server was running: nothing to stop then.
	execute_process(COMMAND ${WINESERVER} -k OUTPUT_QUIET ERROR_QUIET)
	execute_process(COMMAND ${WINESERVER} -w OUTPUT_QUIET ERROR_QUIET)
endfunction()

if(STEP STREQUAL "start")
	file(MAKE_DIRECTORY ${PREFIX})
	# A server left by an earlier run may not be persistent: end it first.
	stop()
	wine(wineserver ${WINESERVER} -p600)
	wine(wineboot ${SETARCH} -R ${WINEBOOT} -i)
elseif(STEP STREQUAL "stop")
	stop()
else()
	message(FATAL_ERROR "STEP must be start or stop")
endif()
