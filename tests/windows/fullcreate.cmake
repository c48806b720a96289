# A file that cannot be created for want of room: numgen and orderdisk, the Linux
# programs and the Windows ones under wine, each in a folder on a tmpfs of one
# inode (its root's), where creating rdata.txt or sorted.txt fails with ENOSPC,
# which wine hands the Windows programs as ERROR_DISK_FULL. Both give the same
# line, "cannot create NAME: No space left on device", and status 1: the Windows
# programs' own error mapping (files/winio.cpp) names the full disk as the C run
# time does. The tmpfs is mounted in this machine's mount namespace, where wine's
# server, which opens the files for the programs, sees it too; it needs root, and
# the test is skipped elsewhere ("skipped:").
# Arguments: -DWINE=wine -DSETARCH=setarch -DWINBIN=the .exe folder
#   -DBIN=the Linux programs' folder -DOUT=scratch folder (with WINEPREFIX and
#   WINEDEBUG in the environment)

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL "0")
	message("skipped: a tmpfs is mounted by root alone (run the tests as root)")
	return()
endif()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND mount -t tmpfs -o size=64k,nr_inodes=1 tmpfs ${OUT} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
	message("skipped: no tmpfs can be mounted here: ${err}")
	return()
endif()

set(problems "")
foreach(pair numgen:rdata.txt orderdisk:sorted.txt)
	string(REGEX REPLACE ":.*" "" prog "${pair}")
	string(REGEX REPLACE ".*:" "" name "${pair}")
	set(want "${prog}: cannot create ${name}: No space left on device")
	foreach(how linux windows)
		if(how STREQUAL "linux")
			set(cmd ${BIN}/${prog})
		else()
			set(cmd ${SETARCH} -R ${WINE} ${WINBIN}/${prog}.exe)
		endif()
		execute_process(COMMAND ${CMAKE_COMMAND} -E echo 10
			COMMAND ${cmd}
			WORKING_DIRECTORY ${OUT}
			RESULTS_VARIABLE rcs ERROR_VARIABLE err OUTPUT_VARIABLE out)
		string(REPLACE "\r\n" "\n" err "${err}")
		list(GET rcs 1 rc)
		if(NOT rc EQUAL 1 OR NOT err STREQUAL "${want}\n" OR NOT out STREQUAL "")
			string(APPEND problems "${how} ${prog}: status ${rc}, standard error \"${err}\", not 1 and \"${want}\"\n")
		else()
			message(STATUS "${how} ${prog}: ${want}")
		endif()
	endforeach()
endforeach()

execute_process(COMMAND umount ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
	string(APPEND problems "${OUT} cannot be unmounted (${rc})\n")
endif()
if(problems)
	message(FATAL_ERROR "${problems}")
endif()
