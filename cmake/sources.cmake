# The C++ sources of the tree SOURCE, for the scripts that read every one of them
# (format.cmake, includes.cmake): each .cpp and .h, sorted, but those of build/
# and of the build folder BINARY where it lies inside SOURCE.
function(order_sources out)
	file(GLOB_RECURSE found LIST_DIRECTORIES false "${SOURCE}/*.cpp" "${SOURCE}/*.h")
	set(sources)
	foreach(f IN LISTS found)
		set(inbinary OFF)
		if(BINARY)
			cmake_path(IS_PREFIX BINARY "${f}" NORMALIZE inbinary)
		endif()
		cmake_path(RELATIVE_PATH f BASE_DIRECTORY "${SOURCE}" OUTPUT_VARIABLE rel)
		if(NOT inbinary AND NOT rel MATCHES "^build/")
			list(APPEND sources "${f}")
		endif()
	endforeach()
	list(SORT sources)
	set(${out} ${sources} PARENT_SCOPE)
endfunction()
