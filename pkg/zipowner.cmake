# Included by modes.cmake for the ZIP once it is packed: every entry's owner, in
# the Unix extra field (id 0x7875, "ux") that libarchive writes into both its
# local header and its central directory record, set to uid 0 and gid 0 in place.
# libarchive takes the owner of the staged files, whoever ran cpack, so a ZIP made
# by a user differs from root's in those bytes alone; Windows reads no owner, and
# an unzip on Unix run by a user gives the files to that user whatever the field
# says. The field: id (2 bytes), size (2), version (1), the uid's size (1), the
# uid, the gid's size (1), the gid, all little-endian.

cmake_minimum_required(VERSION 3.25)

find_program(ORDER_DD dd REQUIRED)

# The unsigned little-endian number of SIZE bytes at byte AT of ZIP.
function(order_le zip at size out)
	file(READ "${zip}" hex OFFSET ${at} LIMIT ${size} HEX)
	set(be "")
	string(LENGTH "${hex}" n)
	while(n GREATER 0)
		math(EXPR n "${n} - 2")
		string(SUBSTRING "${hex}" ${n} 2 byte)
		string(APPEND be "${byte}")
	endwhile()
	math(EXPR value "0x${be}")
	set(${out} ${value} PARENT_SCOPE)
endfunction()

# The uid and gid of every ux field among the SIZE bytes of extra fields at AT.
function(order_zero_owner zip at size)
	math(EXPR end "${at} + ${size}")
	while(at LESS end)
		order_le("${zip}" ${at} 2 id)
		math(EXPR p "${at} + 2")
		order_le("${zip}" ${p} 2 len)
		if(id EQUAL 30837) # 0x7875
			math(EXPR p "${at} + 5")
			foreach(field uid gid)
				order_le("${zip}" ${p} 1 n)
				math(EXPR p "${p} + 1")
				execute_process(COMMAND ${ORDER_DD} if=/dev/zero of=${zip} bs=1 seek=${p} count=${n}
					conv=notrunc status=none RESULT_VARIABLE rc)
				if(NOT rc EQUAL 0)
					message(FATAL_ERROR "${zip}: the ${field} at byte ${p} cannot be set (${rc})")
				endif()
				math(EXPR p "${p} + ${n}")
			endforeach()
		endif()
		math(EXPR at "${at} + 4 + ${len}")
	endwhile()
endfunction()

foreach(zip IN LISTS CPACK_PACKAGE_FILES)
	if(NOT zip MATCHES "\\.zip$")
		continue()
	endif()
	# The end of the central directory: the last 22 bytes, as cpack writes no
	# comment; its entries' count, then its size and offset.
	file(SIZE "${zip}" total)
	math(EXPR eocd "${total} - 22")
	file(READ "${zip}" sig OFFSET ${eocd} LIMIT 4 HEX)
	if(NOT sig STREQUAL "504b0506")
		message(FATAL_ERROR "${zip}: no end of central directory in its last 22 bytes")
	endif()
	math(EXPR p "${eocd} + 10")
	order_le("${zip}" ${p} 2 count)
	math(EXPR p "${eocd} + 16")
	order_le("${zip}" ${p} 4 at)
	foreach(i RANGE 1 ${count})
		file(READ "${zip}" sig OFFSET ${at} LIMIT 4 HEX)
		if(NOT sig STREQUAL "504b0102")
			message(FATAL_ERROR "${zip}: no central directory record at byte ${at}")
		endif()
		foreach(f name:28 extra:30 comment:32 local:42)
			string(REGEX REPLACE ":.*" "" key "${f}")
			string(REGEX REPLACE ".*:" "" off "${f}")
			math(EXPR p "${at} + ${off}")
			if(key STREQUAL "local")
				order_le("${zip}" ${p} 4 ${key})
			else()
				order_le("${zip}" ${p} 2 ${key})
			endif()
		endforeach()
		math(EXPR p "${at} + 46 + ${name}")
		order_zero_owner("${zip}" ${p} ${extra})
		# The local header: its name's and extra field's lengths at 26 and 28.
		file(READ "${zip}" sig OFFSET ${local} LIMIT 4 HEX)
		if(NOT sig STREQUAL "504b0304")
			message(FATAL_ERROR "${zip}: no local header at byte ${local}")
		endif()
		math(EXPR p "${local} + 26")
		order_le("${zip}" ${p} 2 lname)
		math(EXPR p "${local} + 28")
		order_le("${zip}" ${p} 2 lextra)
		math(EXPR p "${local} + 30 + ${lname}")
		order_zero_owner("${zip}" ${p} ${lextra})
		math(EXPR at "${at} + 46 + ${name} + ${extra} + ${comment}")
	endforeach()
endforeach()
