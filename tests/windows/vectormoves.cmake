# Fails if a Windows program moves a 256-bit or 512-bit register to or from the
# stack with an aligned move where the stack may not be aligned to 32 or 64 bytes.
# The Win64 stack is aligned to 16 bytes only, so such a move (a spill of the AVX2
# or AVX-512 kernel, the AVX-512 parse or the writer's AVX2 form, GCC bug 54412)
# faults on the first call that lands on an odd 16 bytes: the GCC build turns them
# into unaligned moves (cpu/CMakeLists.txt). A function that first aligns its stack
# pointer to 32 bytes (64 for a 512-bit register), as clang makes one that spills
# such a register, may move them aligned against that stack pointer.
# Arguments: -DOBJDUMP=x86_64-w64-mingw32-objdump -DBIN=folder of the .exe files

cmake_minimum_required(VERSION 3.25)

foreach(prog ordercon numgen orderdisk)
	execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${BIN}/${prog}.exe
		OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
	if(NOT rc EQUAL 0)
		message(FATAL_ERROR "${prog}.exe: objdump failed (${rc})")
	endif()
	string(REGEX MATCHALL "\tv[a-z0-9]+[ \t]+[^\n]*%[yz]mm" wide "${dump}")
	list(LENGTH wide n)
	if(n EQUAL 0)
		message(FATAL_ERROR "${prog}.exe: no 256-bit instruction found; are the AVX2 kernel and writer built in?")
	endif()
	# objdump ends each function with a blank line: one function at a time, with
	# the semicolons that would split a CMake list taken out first.
	string(REPLACE ";" "," dump "${dump}")
	string(REPLACE "\n\n" ";" functions "${dump}")
	set(bad)
	foreach(f IN LISTS functions)
		string(REGEX MATCHALL "\tvmov(dqa|dqa32|dqa64|aps|apd)[ \t]+[^\n]*%[yz]mm[^\n]*\\(%r[sb]p\\)[^\n]*|\tvmov(dqa|dqa32|dqa64|aps|apd)[ \t]+[^\n]*\\(%r[sb]p\\)[^\n]*%[yz]mm[^\n]*" stack "${f}")
		if(NOT stack)
			continue()
		endif()
		string(REGEX MATCH "\tand[ \t]+\\$0xffffffffffffff[ec]0,%rsp" realigned "${f}")
		string(REGEX MATCH "\tand[ \t]+\\$0xffffffffffffffc0,%rsp" realigned64 "${f}")
		foreach(line IN LISTS stack)
			if(NOT line MATCHES "%rbp" AND (realigned64 OR (realigned AND NOT line MATCHES "%zmm")))
				continue()
			endif()
			string(STRIP "${line}" line)
			list(APPEND bad "${line}")
		endforeach()
	endforeach()
	if(bad)
		list(JOIN bad "\n  " lines)
		message(FATAL_ERROR "${prog}.exe moves wide registers to or from the stack with aligned moves:\n  ${lines}")
	endif()
	message(STATUS "${prog}.exe: no aligned wide move on a stack that may be unaligned, among ${n} 256- and 512-bit instructions")
endforeach()
