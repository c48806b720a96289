# SHA256SUMS beside the packages that cpack has just made (CPACK_PACKAGE_FILES), in
# the folder cpack puts them in (CPACK_PACKAGE_DIRECTORY): one line for each,
# "HASH  NAME", as sha256sum writes it, so that `sha256sum -c SHA256SUMS` there
# checks them. Included by modes.cmake once the packages are final; cpack copies
# them there from its scratch folder afterwards, unchanged. Each run writes the
# file anew, naming only the packages it made.

cmake_minimum_required(VERSION 3.25)

set(lines "")
foreach(f IN LISTS CPACK_PACKAGE_FILES)
	# The External generator's description of the install, beside the tarball it
	# runs pkg/tarball.cmake for, is no package.
	if(f MATCHES "\\.json$")
		continue()
	endif()
	file(SHA256 "${f}" hash)
	get_filename_component(name "${f}" NAME)
	string(APPEND lines "${hash}  ${name}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${lines}")
message(STATUS "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS: ${lines}")
