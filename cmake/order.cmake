# Settings every target of the project carries: the language level, the warnings,
# and the sanitizers, the fuzzer's instrumentation or the static Windows run time
# where the build asks for them.

option(ORDER_WERROR "Treat compiler warnings as errors" OFF)
option(ORDER_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer, no recovery" OFF)
option(ORDER_FUZZ "Build the libFuzzer targets in fuzz/, and every target instrumented for them (clang only)" OFF)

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
	if(MINGW)
		# A stock Windows has no libstdc++ or libgcc DLLs: link them in.
		target_link_options(${t} PRIVATE -static)
	endif()
endfunction()

# Tests that cannot be built here, for the reason why (the packages to install in
# it): left out with a note, or, with ORDER_REQUIRE_ALL_TESTS, as CI configures, a
# configure error, so that no missing tool leaves tests out unseen.
function(order_tests_left_out what why)
	if(ORDER_REQUIRE_ALL_TESTS)
		message(FATAL_ERROR "${what} cannot be built: ${why}")
	endif()
	message(STATUS "${what} left out: ${why}")
endfunction()

# A program of the project: its one source, the libraries it builds in, the shared
# output folder (so that tests find every program in one place) and its install rule.
function(order_program name)
	add_executable(${name} ${ARGN})
	order_target(${name})
	set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
	install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
