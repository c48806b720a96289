# The package's modes whatever the umask, run by cpack twice. Without it a folder
# of the package made under umask 077 has mode 700, /usr/share/doc/order readable
# by root alone once installed, and no two umasks give the same bytes.
# - Before the package is packed (CPACK_PRE_BUILD_SCRIPTS): every staged folder
#   gets mode 755. The files have their modes from the install rules already
#   (644, and 755 for the programs).
# - After it is packed (CPACK_POST_BUILD_SCRIPTS, which name the packages in
#   CPACK_PACKAGE_FILES): a Debian package is an ar archive whose members
#   (debian-binary, control.tar.gz, data.tar.gz) cpack writes to files first and
#   then stores with those files' modes, which the umask gives, in each member's
#   header. Each header's mode field is set to 100644 in place, the mode that
#   umask 022 gives; dpkg reads no mode there, so only the bytes change. Then, for
#   every package, SHA256SUMS beside it (sums.cmake).

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED CPACK_PACKAGE_FILES)
	file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
	foreach(path IN ITEMS "${CPACK_TEMPORARY_DIRECTORY}" LISTS staged)
		if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
			file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
				WORLD_READ WORLD_EXECUTE)
		endif()
	endforeach()
	return()
endif()

# Once the packages are final, their checksums beside them (sums.cmake); a ZIP's
# owner first made root's, whoever packed it (zipowner.cmake).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
	if(CPACK_GENERATOR STREQUAL "ZIP")
		include(${CMAKE_CURRENT_LIST_DIR}/zipowner.cmake)
	endif()
	include(${CMAKE_CURRENT_LIST_DIR}/sums.cmake)
	return()
endif()
find_program(ORDER_DD dd REQUIRED)
set(mode "${CPACK_TEMPORARY_DIRECTORY}/../armode")
file(WRITE "${mode}" "100644  ")
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
	file(SIZE "${deb}" end)
	file(READ "${deb}" magic LIMIT 8)
	if(NOT magic STREQUAL "!<arch>\n")
		message(FATAL_ERROR "${deb} is not an ar archive")
	endif()
	# A member's 60-byte header: name 16 bytes, time 12, owner 6, group 6, mode 8,
	# size 10 (decimal), then the member, padded to an even length.
	set(at 8)
	while(at LESS end)
		file(READ "${deb}" header OFFSET ${at} LIMIT 60)
		string(SUBSTRING "${header}" 48 10 size)
		string(STRIP "${size}" size)
		if(NOT size MATCHES "^[0-9]+$")
			message(FATAL_ERROR "${deb}: no ar member header at byte ${at}")
		endif()
		math(EXPR field "${at} + 40")
		execute_process(COMMAND ${ORDER_DD} of=${deb} bs=1 seek=${field} count=8 conv=notrunc status=none
			INPUT_FILE "${mode}" RESULT_VARIABLE rc)
		if(NOT rc EQUAL 0)
			message(FATAL_ERROR "${deb}: the mode of the member at byte ${at} cannot be set (${rc})")
		endif()
		math(EXPR at "${at} + 60 + ${size} + ${size} % 2")
	endwhile()
endforeach()
file(REMOVE "${mode}")
include(${CMAKE_CURRENT_LIST_DIR}/sums.cmake)
