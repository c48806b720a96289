# Settings every target of the project carries: the language level, the warnings,
# the hardening of the Linux programs, and the sanitizers, the fuzzer's
# instrumentation or the static Windows run time where the build asks for them.

option(ORDER_WERROR "Treat compiler warnings as errors" OFF)
option(ORDER_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer, no recovery" OFF)
option(ORDER_FUZZ "Build the libFuzzer targets in fuzz/, and every target instrumented for them (clang only)" OFF)
option(ORDER_STATIC "Link the Linux programs static, position independent where the C library can (the tarballs' build)" OFF)
option(ORDER_HARDEN "Harden the Linux programs as the strictest distributions build their packages: stack protector, fortified C library calls, stack clash and control-flow protection, PIE, full RELRO and BIND_NOW" ON)

function(order_target t)
	target_compile_features(${t} PRIVATE cxx_std_17)
	set_target_properties(${t} PROPERTIES CXX_EXTENSIONS OFF)
	target_compile_options(${t} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
	if(ORDER_WERROR)
		target_compile_options(${t} PRIVATE -Werror)
	endif()
	if(ORDER_SANITIZE OR ORDER_FUZZ)
		# Both builds are optimised (their presets' RelWithDebInfo), so that they run
		# the code as the programs run it and no code is shaped around a slow test
		# build, with the assertions of the preconditions on all the same (-UNDEBUG
		# after the build type's -DNDEBUG): a test or an input that breaks one is a
		# finding.
		target_compile_options(${t} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
			-UNDEBUG)
		target_link_options(${t} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all)
	endif()
	if(ORDER_FUZZ)
		# libFuzzer's coverage and comparison hooks in the libraries themselves, which
		# the fuzz targets link; the targets alone add libFuzzer's main.
		target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link)
		target_link_options(${t} PRIVATE -fsanitize=fuzzer-no-link)
	endif()
	if(ORDER_HARDEN AND NOT WIN32)
		order_harden(${t})
	elseif(ORDER_STATIC AND NOT WIN32)
		target_link_options(${t} PRIVATE ${ORDER_STATIC_LINK})
	endif()
	if(MINGW)
		# A stock Windows has no libstdc++ or libgcc DLLs: link them in. The
		# linker's time of day stays out of the header, so that two builds give
		# the same program, and the ZIP the same bytes.
		# The header asks for Windows 8 (6.2), which an older Windows refuses to
		# start with its own message: the programs import calls of Vista
		# (GetFileInformationByHandleEx, SetFileInformationByHandle), and every
		# same-file check asks the former for a file's 128-bit id (FileIdInfo),
		# which Windows 8 brought; before it each such check would fail.
		target_link_options(${t} PRIVATE -static LINKER:--no-insert-timestamp
			LINKER:--major-os-version=6,--minor-os-version=2
			LINKER:--major-subsystem-version=6,--minor-subsystem-version=2)
	endif()
endfunction()

# What the strictest distributions give their own packages (Debian 13's
# dpkg-buildflags with hardening=+all, Fedora, Ubuntu), on every Linux processor
# and with GCC or clang, as far as the compiler and the processor have it:
# - a canary in every function with an array or an address taken on its stack;
# - _FORTIFY_SOURCE, the C library's checked forms of read, snprintf and the like
#   where the compiler knows the buffer's size: level 3, which also checks sizes
#   known only at run time, where the C library and the compiler give it (glibc
#   2.34 and GCC 12 or clang 9), else level 2. It works only when optimising (the
#   C library warns otherwise, which -Werror makes fatal); whatever the compiler
#   defines by itself is undone first. A target whose property ORDER_FORTIFY_LEVEL
#   is set takes that level instead (the sort core: core/CMakeLists.txt says why);
# - stack clash protection: a stack frame larger than a page is touched page by
#   page, so that no allocation jumps over the guard page below the stack;
# - control-flow protection: on x86-64 -fcf-protection (an endbr64 at every
#   function that may be reached by an indirect call, and the marks for shadow
#   stacks), on aarch64 -mbranch-protection=standard (BTI landing pads and signed
#   return addresses); other processors have none;
# - position-independent code, so that the programs load at a random address:
#   -fPIE for every object, the libraries' included, rather than the property
#   POSITION_INDEPENDENT_CODE, which gives a static library -fPIC and with it the
#   calls within a library that another library could interpose and so may not be
#   inlined;
# - full RELRO with BIND_NOW: every symbol bound at start and the tables of them
#   read-only from then on.
# Each flag is tried on the compiler at configure time, so that a compiler or a
# processor without it builds without it rather than failing. The sanitizers and
# the fuzzer get the canary and PIE alone: their own checks of the same calls and
# frames would be bypassed or disturbed by the rest.
# The Windows programs carry none of it: a stack protector or _FORTIFY_SOURCE there
# links mingw-w64's libssp, and with it a third DLL (ADVAPI32.dll, for the random
# canary); the linker marks them for address randomisation and no execution of
# data by itself.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
if(ORDER_HARDEN AND NOT WIN32 AND NOT ORDER_SANITIZE AND NOT ORDER_FUZZ)
	set(ORDER_HARDEN_FLAGS)
	# -Werror: a compiler that only warns about a flag for this processor (GCC
	# says "not supported for this target") does not have it.
	set(CMAKE_REQUIRED_FLAGS -Werror)
	if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
		check_cxx_compiler_flag(-fcf-protection ORDER_HAS_CF_PROTECTION)
		if(ORDER_HAS_CF_PROTECTION)
			list(APPEND ORDER_HARDEN_FLAGS -fcf-protection)
		endif()
	elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
		check_cxx_compiler_flag(-mbranch-protection=standard ORDER_HAS_BRANCH_PROTECTION)
		if(ORDER_HAS_BRANCH_PROTECTION)
			list(APPEND ORDER_HARDEN_FLAGS -mbranch-protection=standard)
		endif()
	endif()
	check_cxx_compiler_flag(-fstack-clash-protection ORDER_HAS_STACK_CLASH)
	if(ORDER_HAS_STACK_CLASH)
		list(APPEND ORDER_HARDEN_FLAGS -fstack-clash-protection)
	endif()
	# glibc turns a level above 2 into 2, with a warning, where the compiler
	# lacks what level 3 needs; its __USE_FORTIFY_LEVEL says what it took.
	set(CMAKE_REQUIRED_FLAGS "-Werror -O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3")
	check_cxx_source_compiles([[
#include <cstdio>
#if !defined(__USE_FORTIFY_LEVEL) || __USE_FORTIFY_LEVEL < 3
#error no _FORTIFY_SOURCE=3
#endif
int main() { return 0; }
]] ORDER_HAS_FORTIFY3)
	unset(CMAKE_REQUIRED_FLAGS)
	if(ORDER_HAS_FORTIFY3)
		set(ORDER_FORTIFY_LEVEL 3)
	else()
		set(ORDER_FORTIFY_LEVEL 2)
	endif()
	message(STATUS "Hardening: _FORTIFY_SOURCE=${ORDER_FORTIFY_LEVEL} ${ORDER_HARDEN_FLAGS}")
endif()

# The tarballs' programs, which run on any Linux kernel of their processor whatever
# C library it has, or none: the C and C++ libraries linked in. Static and position
# independent (-static-pie: the program relocates itself at start, so that it
# still loads at a random address) where the C library is built for it, which
# needs its start file rcrt1.o; Debian 12's glibc has it for x86-64 and arm64, not
# for s390x, whose programs are linked static at a fixed address (-static
# -no-pie). Either way the hardening above stays, RELRO included; BIND_NOW binds
# what a static-pie program relocates at start, and a program at a fixed address
# has nothing to bind.
if(ORDER_STATIC AND NOT WIN32)
	set(CMAKE_REQUIRED_LINK_OPTIONS -fPIE -static-pie)
	check_cxx_source_compiles("int main() { return 0; }" ORDER_HAS_STATIC_PIE)
	unset(CMAKE_REQUIRED_LINK_OPTIONS)
	if(ORDER_HAS_STATIC_PIE)
		set(ORDER_STATIC_LINK -static-pie)
	else()
		set(ORDER_STATIC_LINK -static -no-pie)
	endif()
	message(STATUS "Programs linked ${ORDER_STATIC_LINK}")
endif()

function(order_harden t)
	target_compile_options(${t} PRIVATE -fstack-protector-strong -fPIE)
	if(NOT ORDER_SANITIZE AND NOT ORDER_FUZZ)
		target_compile_options(${t} PRIVATE ${ORDER_HARDEN_FLAGS}
			"$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=$<IF:$<BOOL:$<TARGET_PROPERTY:ORDER_FORTIFY_LEVEL>>,$<TARGET_PROPERTY:ORDER_FORTIFY_LEVEL>,${ORDER_FORTIFY_LEVEL}>>")
	endif()
	if(ORDER_STATIC)
		target_link_options(${t} PRIVATE ${ORDER_STATIC_LINK} LINKER:-z,relro,-z,now)
	else()
		target_link_options(${t} PRIVATE -pie LINKER:-z,relro,-z,now)
	endif()
endfunction()

# Tests that cannot be built here, for the reason why (the packages to install in
# it): left out with a note, or, with ORDER_REQUIRE_ALL_TESTS (the ci presets, which
# .ci/run runs), a configure error, so that no missing tool leaves tests out unseen.
# Every test that needs a tool beyond the compiler and GoogleTest (mingw-w64, wine,
# clang, qemu-user, libfuse3, mandoc) is left out through here.
# The tools of a list that configuring did not find, and the packages that bring
# them: each item VAR:TOOL:PACKAGE, where a false VAR means TOOL is missing. Sets
# missing and packages in the caller's scope.
function(order_missing)
	set(missing)
	set(packages)
	foreach(need IN LISTS ARGN)
		string(REPLACE ":" ";" need "${need}")
		list(GET need 0 var)
		if(NOT ${var})
			list(GET need 1 tool)
			list(GET need 2 package)
			list(APPEND missing ${tool})
			list(APPEND packages ${package})
		endif()
	endforeach()
	set(missing ${missing} PARENT_SCOPE)
	set(packages ${packages} PARENT_SCOPE)
endfunction()

function(order_tests_left_out what why)
	if(ORDER_REQUIRE_ALL_TESTS)
		message(FATAL_ERROR "${what} cannot be built: ${why}")
	endif()
	message(STATUS "${what} left out: ${why}")
endfunction()

# A program of the project: its one source, the libraries it builds in, the shared
# output folder (so that tests find every program in one place) and its install rule.
# On Windows each program also carries a version resource (version.rc.in): the
# project's version, its name, the description from the first line of the
# program's manual page (.Nd) and the copyright line of the LICENSE.
function(order_program name)
	set(rc)
	if(WIN32)
		file(STRINGS ${PROJECT_SOURCE_DIR}/man/${name}.1 nd REGEX "^\\.Nd " LIMIT_COUNT 1)
		file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyright REGEX "^Copyright " LIMIT_COUNT 1)
		if(NOT nd OR NOT copyright)
			message(FATAL_ERROR "man/${name}.1 has no .Nd line, or LICENSE no Copyright line")
		endif()
		string(REGEX REPLACE "^\\.Nd " "" description "${nd}")
		string(SUBSTRING "${description}" 0 1 first)
		string(SUBSTRING "${description}" 1 -1 rest)
		string(TOUPPER "${first}" first)
		set(description "${first}${rest}")
		set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
		configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
		set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
			${PROJECT_SOURCE_DIR}/man/${name}.1 ${PROJECT_SOURCE_DIR}/LICENSE)
	endif()
	add_executable(${name} ${ARGN} ${rc})
	order_target(${name})
	set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
	install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
	# The compilers' and the C run time's version notes (.comment) go at install,
	# after the strip of a package, as Debian's own packaging removes them: they are
	# of no use to a program that runs, and lintian reports them.
	if(NOT WIN32)
		if(NOT CMAKE_OBJCOPY)
			message(FATAL_ERROR "no objcopy found beside the compiler (binutils), which the install takes .comment out of the programs with")
		endif()
		install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
			\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${name}>\"
			COMMAND_ERROR_IS_FATAL ANY)")
	endif()
endfunction()

# order_face(TARGET HEADER... [INSIDE HEADER...]): the module whose library is
# TARGET, in the folder of this CMakeLists.txt, shows only its face, the HEADERs,
# to the targets that link it. No target has the project's root on its include
# path: each face header is reached through a folder of the build tree made for
# the module, faces/MODULE, that holds MODULE/HEADER and nothing else, a one-line
# header that includes the source's own (so that what the compiler reports, and
# what an editor opens, is the file in the source tree). An include of another
# header of the module, such as "core/kernels.h" in a program, finds no file and
# does not build; a module's own sources include their headers by the name alone,
# which finds them beside the source. The INSIDE headers, which only the tests,
# the fuzz targets and the benchmarks reach, are in a second folder,
# inside/MODULE, that the INTERFACE target MODULE_inside puts on the include path
# beside the face; it links nothing, so that a target that compiles the module's
# sources itself can take it too. The tests (tests/layout.cmake) try every header
# of every module with the include path of a program: each face must compile, and
# every other header must not be found.
function(order_face target)
	cmake_parse_arguments(PARSE_ARGV 1 f "" "" "INSIDE")
	get_filename_component(module ${CMAKE_CURRENT_SOURCE_DIR} NAME)
	foreach(kind faces inside)
		if(kind STREQUAL "faces")
			set(headers ${f_UNPARSED_ARGUMENTS})
		else()
			set(headers ${f_INSIDE})
		endif()
		# A header no longer named leaves the folder.
		file(GLOB made RELATIVE ${PROJECT_BINARY_DIR}/${kind}/${module}/${module}
			${PROJECT_BINARY_DIR}/${kind}/${module}/${module}/*)
		foreach(h IN LISTS made)
			if(NOT h IN_LIST headers)
				file(REMOVE ${PROJECT_BINARY_DIR}/${kind}/${module}/${module}/${h})
			endif()
		endforeach()
		foreach(h IN LISTS headers)
			if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${h})
				message(FATAL_ERROR "${module}/${h}, named by order_face, does not exist")
			endif()
			# Written only when its text changes, so that configuring again
			# rebuilds nothing.
			file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/${kind}/${module}/${module}/${h}
				CONTENT "// Made by order_face (cmake/order.cmake): ${module}/${h} for the targets that may reach it.\n#include \"${CMAKE_CURRENT_SOURCE_DIR}/${h}\"\n")
		endforeach()
	endforeach()
	target_include_directories(${target} INTERFACE ${PROJECT_BINARY_DIR}/faces/${module})
	if(f_INSIDE)
		add_library(${module}_inside INTERFACE)
		target_include_directories(${module}_inside INTERFACE ${PROJECT_BINARY_DIR}/faces/${module}
			${PROJECT_BINARY_DIR}/inside/${module})
	endif()
	set_property(GLOBAL APPEND PROPERTY ORDER_MODULES ${module})
	set_property(GLOBAL APPEND PROPERTY ORDER_LIBRARIES ${target})
	set(faces ${f_UNPARSED_ARGUMENTS})
	list(TRANSFORM faces PREPEND ${module}/)
	set_property(GLOBAL APPEND PROPERTY ORDER_FACES ${faces})
endfunction()
