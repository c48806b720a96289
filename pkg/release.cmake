# A release in one folder, OUT: the Debian packages for amd64, arm64 and s390x,
# the static Linux tarballs of the three processors, the Windows ZIP, each made by
# its own workflow in its own build folder, and the source archive of the commit,
# order-VERSION.tar.gz, with SHA256SUMS over all of them, as sha256sum writes it
# (`sha256sum -c SHA256SUMS` in OUT checks them). The build target release of the
# release preset runs it: cmake --workflow --preset release.
# Arguments: -DSOURCE=the project's folder -DOUT=the release folder
#   -DVERSION=the project's version

cmake_minimum_required(VERSION 3.25)

# Every package is built from the commit that the source archive holds: no
# change may be left outside it, nor may the folder be a part of another
# repository's tree.
find_program(ORDER_GIT git)
if(NOT ORDER_GIT)
	message(FATAL_ERROR "a release needs git, for the source archive of the commit (apt-get install git)")
endif()
execute_process(COMMAND ${ORDER_GIT} -C ${SOURCE} rev-parse --show-toplevel
	OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(rc EQUAL 0)
	file(REAL_PATH "${top}" top)
endif()
file(REAL_PATH "${SOURCE}" source)
if(NOT rc EQUAL 0 OR NOT top STREQUAL source)
	message(FATAL_ERROR "${SOURCE} is not the top of a git clone: a release is made from a clone")
endif()
execute_process(COMMAND ${ORDER_GIT} -C ${SOURCE} status --porcelain --untracked-files=no
	OUTPUT_VARIABLE changes RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT changes STREQUAL "")
	message(FATAL_ERROR "the work tree has changes that its last commit lacks, which a release would not hold:\n${changes}")
endif()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(names)
foreach(preset deb deb-aarch64 deb-s390x tarball tarball-aarch64 tarball-s390x windows)
	message(STATUS "release: cmake --workflow --preset ${preset}")
	execute_process(COMMAND ${CMAKE_COMMAND} --workflow --preset ${preset}
		WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE rc)
	if(NOT rc EQUAL 0)
		message(FATAL_ERROR "the workflow ${preset} failed (${rc})")
	endif()
	# The packages that the workflow made, named in the SHA256SUMS beside them
	# (pkg/sums.cmake), each copied with its hash checked.
	file(STRINGS ${SOURCE}/build/${preset}/SHA256SUMS lines)
	if(lines STREQUAL "")
		message(FATAL_ERROR "build/${preset}/SHA256SUMS names no package")
	endif()
	foreach(line IN LISTS lines)
		if(NOT line MATCHES "^([0-9a-f]+)  ([^/]+)$")
			message(FATAL_ERROR "build/${preset}/SHA256SUMS: not a line of sha256sum: ${line}")
		endif()
		set(want ${CMAKE_MATCH_1})
		set(name ${CMAKE_MATCH_2})
		file(SHA256 ${SOURCE}/build/${preset}/${name} hash)
		if(NOT hash STREQUAL want)
			message(FATAL_ERROR "build/${preset}/${name} does not have the hash its SHA256SUMS gives")
		endif()
		file(COPY ${SOURCE}/build/${preset}/${name} DESTINATION ${OUT})
		list(APPEND names ${name})
	endforeach()
endforeach()

# The source archive: the commit's tree in the folder order-VERSION, with the
# commit's time on every entry (git archive), gzipped without a name or time.
set(archive order-${VERSION}.tar.gz)
find_program(ORDER_GZIP gzip REQUIRED)
execute_process(COMMAND ${ORDER_GIT} -C ${SOURCE} archive --format=tar --prefix=order-${VERSION}/ HEAD
	COMMAND ${ORDER_GZIP} -9 -n
	OUTPUT_FILE ${OUT}/${archive} RESULTS_VARIABLE rcs)
if(NOT rcs STREQUAL "0;0")
	message(FATAL_ERROR "git archive or gzip failed: ${rcs}")
endif()
list(APPEND names ${archive})

list(SORT names)
list(LENGTH names n)
if(NOT n EQUAL 8)
	message(FATAL_ERROR "the release holds ${n} files, not the 8 expected: ${names}")
endif()
set(sums "")
foreach(name IN LISTS names)
	file(SHA256 ${OUT}/${name} hash)
	string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE ${OUT}/SHA256SUMS "${sums}")
# Mode 644 for all, whatever the umask of the builds that made them: the folder
# is what is handed out.
foreach(name IN LISTS names ITEMS SHA256SUMS)
	file(CHMOD ${OUT}/${name} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
message(STATUS "release in ${OUT}:\n${sums}")
