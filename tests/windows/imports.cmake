# Fails unless every Windows program imports KERNEL32.dll and msvcrt.dll alone,
# which every Windows has (no libstdc++, libgcc or winpthread DLL beside it, and
# no ADVAPI32.dll, which mingw-w64's stack protector would bring), is marked for a
# random load address anywhere in the 64-bit space and for no execution of data,
# reserves the stock 2 MiB of stack on which the sort is run, and asks for
# Windows 8 (6.2) in its header.
# Arguments: -DOBJDUMP=x86_64-w64-mingw32-objdump -DBIN=folder of the .exe files

cmake_minimum_required(VERSION 3.25)

set(system kernel32.dll msvcrt.dll)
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
		if(NOT lower IN_LIST system)
			message(FATAL_ERROR "${prog}.exe imports ${dll}, not only KERNEL32.dll and msvcrt.dll")
		endif()
		message(STATUS "${prog}.exe imports ${dll}")
	endforeach()

	foreach(mark HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT)
		if(NOT dump MATCHES "DllCharacteristics[^\n]*\n([ \t]+[A-Z_]+\n)*[ \t]+${mark}\n")
			message(FATAL_ERROR "${prog}.exe is not marked ${mark}")
		endif()
	endforeach()

	# The Windows it asks for, 8 (6.2), the first with the file ids its same-file
	# checks read, in both fields that Windows and its tools read.
	foreach(field OSystem Subsystem)
		if(NOT dump MATCHES "Major${field}Version[ \t]+6\n" OR NOT dump MATCHES "Minor${field}Version[ \t]+2\n")
			string(REGEX MATCH "Major${field}Version[^\n]*\n[^\n]*" got "${dump}")
			message(FATAL_ERROR "${prog}.exe asks for another Windows than 6.2: ${got}")
		endif()
	endforeach()

	if(NOT dump MATCHES "SizeOfStackReserve[ \t]+0*200000\n")
		string(REGEX MATCH "SizeOfStackReserve[^\n]*" got "${dump}")
		message(FATAL_ERROR "${prog}.exe: stack reserve is not 2 MiB: ${got}")
	endif()
endforeach()
