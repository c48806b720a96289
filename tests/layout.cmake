# Each module shows only its face (order_face, cmake/order.cmake). For every header
# of every module, a source outside the modules that includes it, compiled with the
# include path of a target that links every library of the project, as a program
# does: the test layout.face.MODULE/HEADER builds it and must succeed, and for any
# other header the test layout.inside.MODULE/HEADER must end in the compiler's
# report that no such file is found. The sources are object libraries outside the
# build of everything, each built by its test in this build folder, one at a time.
get_property(modules GLOBAL PROPERTY ORDER_MODULES)
get_property(faces GLOBAL PROPERTY ORDER_FACES)
get_property(libraries GLOBAL PROPERTY ORDER_LIBRARIES)
foreach(module IN LISTS modules)
	file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${module}/*.h)
	foreach(h IN LISTS headers)
		string(MAKE_C_IDENTIFIER "layout_${h}" probe)
		add_library(${probe} OBJECT EXCLUDE_FROM_ALL layout.cpp)
		target_link_libraries(${probe} PRIVATE ${libraries})
		target_compile_definitions(${probe} PRIVATE "HEADER=\"${h}\"")
		order_target(${probe})
		if(h IN_LIST faces)
			set(name layout.face.${h})
		else()
			set(name layout.inside.${h})
		endif()
		add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target ${probe})
		set_tests_properties(${name} PROPERTIES RESOURCE_LOCK layoutbuild)
		if(NOT h IN_LIST faces)
			# GCC: "fatal error: core/kernels.h: No such file or directory"; clang:
			# "fatal error: 'core/kernels.h' file not found".
			string(REPLACE "." "\\." re ${h})
			set_tests_properties(${name} PROPERTIES
				PASS_REGULAR_EXPRESSION "'?${re}'?:? (No such file or directory|file not found)")
		endif()
	endforeach()
endforeach()

# Nor by a path relative to the source: the tree holds no such include, and the
# check refuses each spelling that reaches into another folder (cmake/includes.cmake,
# which every configure runs too).
add_test(NAME layout.includes
	COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DBINARY=${PROJECT_BINARY_DIR}
		-P ${PROJECT_SOURCE_DIR}/cmake/includes.cmake)
add_test(NAME layout.includes.refused
	COMMAND ${CMAKE_COMMAND} -DSCRIPT=${PROJECT_SOURCE_DIR}/cmake/includes.cmake
		-DOUT=${CMAKE_CURRENT_BINARY_DIR}/includestest -P ${CMAKE_CURRENT_SOURCE_DIR}/layout_includes_test.cmake)
