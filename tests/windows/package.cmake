# Runs cpack on the Windows build and fails unless the ZIP is what a Windows user
# is to get: the same bytes under two time zones, every entry owned by uid 0 and
# gid 0, named for the version (NAME), with SHA256SUMS beside it that gives its
# hash, holding one folder of the ZIP's name (the one that Explorer's "Extract All"
# shows inside the folder it makes) and in it exactly the three programs, the
# Windows users' README.txt, the README, LICENSE.txt and changelog.txt; the
# programs stripped of every debugging section, each with a version resource that
# gives the project's version, name, the description of its manual page and the
# licence's copyright line; every text in CR LF line ends; README.txt opening with
# the version, its title underlined to its length, and naming every message that
# the programs' sources can give on Windows.
# Arguments: -DCPACK=cpack -DBUILD=the Windows build folder -DOUT=scratch folder
#   -DNAME=the ZIP's expected file name -DVERSION=the project's version
#   -DSOURCE=the project's source folder -DOBJDUMP=x86_64-w64-mingw32-objdump
#   -DSTRINGS=x86_64-w64-mingw32-strings

cmake_minimum_required(VERSION 3.25)

# Made twice, under time zones 13 hours apart on either side of UTC: the ZIP's
# DOS times, a date and time of day with no zone, must not take the builder's.
file(REMOVE_RECURSE ${OUT} ${OUT}-zone)
foreach(pair UTC:${OUT} Pacific/Auckland:${OUT}-zone)
	string(REGEX REPLACE ":.*" "" zone "${pair}")
	string(REGEX REPLACE "^[^:]*:" "" dir "${pair}")
	execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=${zone} ${CPACK} -G ZIP -B ${dir}
		--config ${BUILD}/CPackConfig.cmake
		RESULT_VARIABLE rc)
	if(NOT rc EQUAL 0)
		message(FATAL_ERROR "cpack under TZ=${zone} failed (${rc})")
	endif()
endforeach()
file(SHA256 ${OUT}/${NAME} utc)
file(SHA256 ${OUT}-zone/${NAME} zone)
if(NOT utc STREQUAL zone)
	message(FATAL_ERROR "the ZIP made under TZ=Pacific/Auckland differs from the one made under TZ=UTC")
endif()
file(REMOVE_RECURSE ${OUT}-zone)

file(GLOB zips ${OUT}/*.zip)
if(NOT zips STREQUAL "${OUT}/${NAME}")
	message(FATAL_ERROR "expected ${OUT}/${NAME} alone, found: ${zips}")
endif()

# SHA256SUMS, as sha256sum -c reads it: the ZIP alone, with its hash.
file(SHA256 ${zips} hash)
file(READ ${OUT}/SHA256SUMS sums)
if(NOT sums STREQUAL "${hash}  ${NAME}\n")
	message(FATAL_ERROR "${OUT}/SHA256SUMS is \"${sums}\", not the ZIP's hash ${hash}")
endif()

# Every entry's owner in its Unix extra fields, local and central, root's,
# whoever made it (pkg/zipowner.cmake): id 7875, size 11, version 1, a 4-byte uid
# and a 4-byte gid.
file(READ ${zips} hex HEX)
string(REGEX MATCHALL "75780b000104[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]04[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]" owners "${hex}")
list(LENGTH owners nowners)
list(REMOVE_DUPLICATES owners)
if(nowners LESS 14 OR NOT owners STREQUAL "75780b000104000000000400000000")
	message(FATAL_ERROR "the ZIP's ${nowners} Unix extra fields give owners other than uid 0, gid 0: ${owners}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zips}
	OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
	message(FATAL_ERROR "cannot list ${zips}")
endif()
# Every entry below the one top folder, named as the ZIP; files only.
string(REGEX REPLACE "\\.zip$" "" folder "${NAME}")
string(REPLACE "\n" ";" entries "${listing}")
set(files)
foreach(e IN LISTS entries)
	if(e STREQUAL "")
		continue()
	endif()
	string(FIND "${e}" "${folder}/" at)
	if(NOT at EQUAL 0)
		message(FATAL_ERROR "the ZIP's entry ${e} is not in its one folder ${folder}/")
	endif()
	if(e MATCHES "^[^/]+/(.*[^/])$")
		list(APPEND files ${CMAKE_MATCH_1})
	endif()
endforeach()
list(SORT files)
set(want LICENSE.txt README.md README.txt bin/numgen.exe bin/ordercon.exe bin/orderdisk.exe changelog.txt)
if(NOT files STREQUAL want)
	message(FATAL_ERROR "the ZIP holds\n${listing}\nexpected ${want}")
endif()
message(STATUS "${zips}: ${files}")

set(unpacked ${OUT}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zips} WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE rc)
file(GLOB top LIST_DIRECTORIES true ${unpacked}/*)
if(NOT rc EQUAL 0 OR NOT IS_DIRECTORY "${top}")
	message(FATAL_ERROR "cannot unpack ${zips} into one folder: ${top}")
endif()

# The programs.
file(STRINGS ${SOURCE}/LICENSE copyright REGEX "^Copyright " LIMIT_COUNT 1)
foreach(prog ordercon numgen orderdisk)
	set(exe ${top}/bin/${prog}.exe)
	execute_process(COMMAND ${OBJDUMP} -h ${exe} OUTPUT_VARIABLE sections RESULT_VARIABLE rc)
	if(NOT rc EQUAL 0)
		message(FATAL_ERROR "${prog}.exe: objdump failed (${rc})")
	endif()
	string(REGEX MATCHALL "[ \t]\\.debug_[a-z_]+" debug "${sections}")
	if(debug OR NOT sections MATCHES "[ \t]\\.text[ \t]")
		message(FATAL_ERROR "${prog}.exe ships with debugging sections:${debug}")
	endif()

	# The resource's keys and values, one string to a line (UTF-16).
	execute_process(COMMAND ${STRINGS} -el ${exe} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
	if(NOT rc EQUAL 0)
		message(FATAL_ERROR "${prog}.exe: strings failed (${rc})")
	endif()
	file(STRINGS ${SOURCE}/man/${prog}.1 nd REGEX "^\\.Nd " LIMIT_COUNT 1)
	string(REGEX REPLACE "^\\.Nd (.)" "\\1" description "${nd}")
	foreach(pair "FileVersion=${VERSION}" "ProductVersion=${VERSION}" "ProductName=order"
			"LegalCopyright=${copyright}" "OriginalFilename=${prog}.exe")
		string(REGEX MATCH "^[^=]+" key "${pair}")
		string(REGEX REPLACE "^[^=]+=" "" value "${pair}")
		string(FIND "${text}" "\n${key}\n${value}\n" at)
		if(at LESS 0)
			message(FATAL_ERROR "${prog}.exe: no version resource value ${key} \"${value}\"")
		endif()
	endforeach()
	# The description, as the man page has it but for its first letter.
	string(SUBSTRING "${description}" 1 -1 rest)
	if(NOT text MATCHES "\nFileDescription\n[A-Z]${rest}\n")
		message(FATAL_ERROR "${prog}.exe: FileDescription is not \"${description}\"")
	endif()
	message(STATUS "${prog}.exe: stripped, version ${VERSION}")
endforeach()

# Every text: CR LF throughout, with no other line end, counted byte by byte (a
# plain file(READ) hands CR LF over as LF).
foreach(t README.txt README.md LICENSE.txt changelog.txt)
	file(READ ${top}/${t} hex HEX)
	string(REGEX REPLACE "(..)" " \\1" bytes "${hex}")
	string(REGEX MATCHALL " 0d 0a" crlf "${bytes}")
	string(REGEX MATCHALL " 0a" lf "${bytes}")
	string(REGEX MATCHALL " 0d" cr "${bytes}")
	list(LENGTH crlf ncrlf)
	list(LENGTH lf nlf)
	list(LENGTH cr ncr)
	if(ncrlf EQUAL 0 OR NOT nlf EQUAL ncrlf OR NOT ncr EQUAL ncrlf)
		message(FATAL_ERROR "${t} has ${ncrlf} CR LF, ${nlf} LF and ${ncr} CR: a line end other than CR LF")
	endif()
endforeach()
file(READ ${top}/README.txt readme)
set(title "order ${VERSION} for 64-bit Windows")
string(LENGTH "${title}" n)
string(REPEAT "=" ${n} rule)
string(FIND "${readme}" "${title}\n${rule}\n" at)
if(NOT at EQUAL 0)
	message(FATAL_ERROR "README.txt does not open with \"${title}\" and an underline of its length")
endif()
# The Windows that the programs' headers ask for (imports.cmake), as README.txt
# and the manual pages name it.
string(REPLACE "\r\n" " " flat "${readme}")
string(REGEX REPLACE "[ \n]+" " " flat "${flat}")
if(NOT flat MATCHES "run on 64-bit Windows 8 or later")
	message(FATAL_ERROR "README.txt does not say that the programs run on 64-bit Windows 8 or later")
endif()
foreach(page numgen.1 orderdisk.1)
	file(READ ${SOURCE}/man/${page} text)
	string(REGEX REPLACE "[ \n]+" " " text "${text}")
	if(NOT text MATCHES "the programs need Windows 8 or later")
		message(FATAL_ERROR "man/${page} does not say that the programs need Windows 8 or later")
	endif()
endforeach()

file(READ ${top}/changelog.txt changes)
if(NOT changes MATCHES "^order \\(${VERSION}\\) ")
	message(FATAL_ERROR "changelog.txt does not open with the entry of version ${VERSION}")
endif()
# Every message of the sources: the literal of each fail, failc and failx call,
# with an example in place of each %s and %ld, on a line of README.txt after the
# program's name. The stand-in for a closed standard stream is never missing on
# Windows (standins), and a lock never fails there (files hold by share modes):
# those messages are never given there.
file(GLOB sources ${SOURCE}/*/*.cpp ${SOURCE}/*/*.h)
set(messages)
foreach(f IN LISTS sources)
	if(f MATCHES "/(tests|bench|fuzz|build[^/]*)/")
		continue()
	endif()
	file(STRINGS ${f} calls REGEX "fail[cx]?\\([^\"]*\"[^\"]+\"")
	foreach(c IN LISTS calls)
		string(REGEX REPLACE ".*fail[cx]?\\([^\"]*\"([^\"]+)\".*" "\\1" m "${c}")
		list(APPEND messages "${m}")
	endforeach()
endforeach()
list(REMOVE_DUPLICATES messages)
list(LENGTH messages k)
if(k LESS 10)
	message(FATAL_ERROR "found only ${k} messages in the sources: ${messages}")
endif()
foreach(m IN LISTS messages)
	if(m STREQUAL "cannot open a stand-in for a closed standard stream" OR m STREQUAL "cannot lock %s")
		continue()
	endif()
	string(REGEX REPLACE "([][.*+?^$()|\\\\])" "\\\\\\1" re "${m}")
	string(REPLACE "%ld" "[0-9]+" re "${re}")
	string(REPLACE "%s" "[^\n]+" re "${re}")
	if(NOT readme MATCHES "\n(ordercon|numgen|orderdisk): ${re}(: REASON)?\n")
		message(FATAL_ERROR "README.txt names no message \"${m}\"")
	endif()
endforeach()
message(STATUS "README.txt, README.md, LICENSE.txt, changelog.txt: CR LF; README.txt: version ${VERSION}, ${k} messages of the sources")
