# Fails if a Windows program moves a 256-bit register to or from the stack with an
# aligned move. The Win64 stack is aligned to 16 bytes only, so such a move (a
# spill of the AVX2 kernel, GCC bug 54412) faults on the first call that lands on
# an odd 16 bytes; the core's build turns them into unaligned moves.
# Arguments: -DOBJDUMP=x86_64-w64-mingw32-objdump -DBIN=folder of the .exe files

cmake_minimum_required(VERSION 3.25)

foreach(prog ordercon orderdisk)
	execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${BIN}/${prog}.exe
		OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
	if(NOT rc EQUAL 0)
		message(FATAL_ERROR "${prog}.exe: objdump failed (${rc})")
	endif()
	string(REGEX MATCHALL "\tvmov(dqa|aps|apd)[ \t]+[^\n]*\\(%r[sb]p\\)[^\n]*" stack "${dump}")
	string(REGEX MATCHALL "\tv[a-z0-9]+[ \t]+[^\n]*%ymm" wide "${dump}")
	list(LENGTH wide n)
	if(n EQUAL 0)
		message(FATAL_ERROR "${prog}.exe: no 256-bit instruction found; is the AVX2 kernel built in?")
	endif()
	set(bad)
	foreach(line IN LISTS stack)
		if(line MATCHES "%ymm")
			string(STRIP "${line}" line)
			list(APPEND bad "${line}")
		endif()
	endforeach()
	if(bad)
		list(JOIN bad "\n  " lines)
		message(FATAL_ERROR "${prog}.exe moves 256-bit registers to or from the stack with aligned moves:\n  ${lines}")
	endif()
	message(STATUS "${prog}.exe: no aligned 256-bit move on the stack among ${n} 256-bit instructions")
endforeach()
