# Fails unless every Windows program imports only DLLs that ship with Windows
# (no libstdc++, libgcc or winpthread DLL beside it) and reserves the stock
# 2 MiB of stack on which the sort is run.
# Arguments: -DOBJDUMP=x86_64-w64-mingw32-objdump -DBIN=folder of the .exe files

cmake_minimum_required(VERSION 3.25)

set(system kernel32.dll msvcrt.dll ucrtbase.dll ntdll.dll advapi32.dll user32.dll)
foreach(prog ordercon numgen orderdisk)
	execute_process(COMMAND ${OBJDUMP} -p ${BIN}/${prog}.exe
		OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
	if(NOT rc EQUAL 0)
		message(FATAL_ERROR "${prog}.exe: objdump failed (${rc})")
	endif()

	string(REGEX MATCHALL "DLL Name: [^\n]+" names "${dump}")
	if(names STREQUAL "")
		message(FATAL_ERROR "${prog}.exe: no import table found")
	endif()
	foreach(line IN LISTS names)
		string(REPLACE "DLL Name: " "" dll "${line}")
		string(STRIP "${dll}" dll)
		string(TOLOWER "${dll}" lower)
		if(NOT lower IN_LIST system AND NOT lower MATCHES "^api-ms-win-")
			message(FATAL_ERROR "${prog}.exe imports ${dll}, which Windows does not ship")
		endif()
		message(STATUS "${prog}.exe imports ${dll}")
	endforeach()

	if(NOT dump MATCHES "SizeOfStackReserve[ \t]+0*200000\n")
		string(REGEX MATCH "SizeOfStackReserve[^\n]*" got "${dump}")
		message(FATAL_ERROR "${prog}.exe: stack reserve is not 2 MiB: ${got}")
	endif()
endforeach()
