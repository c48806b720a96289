# cmake -DLICENSE=LICENSE -DOUT=copyright -P copyright.cmake
#
# The package's copyright file in Debian's machine-readable form, made from the
# LICENSE at the top: its "Copyright (c) YEAR HOLDER" line gives the Copyright
# field, and the text after that line is the licence's, each line indented one
# space and each empty line a lone " .", as the format wants it. The MIT licence is
# "Expat" among the format's names.

cmake_minimum_required(VERSION 3.25)

file(READ ${LICENSE} all)
if(NOT all MATCHES "Copyright \\(c\\) ([^\n]+)\n+(.*[^\n])\n*$")
	message(FATAL_ERROR "${LICENSE} has no line \"Copyright (c) YEAR HOLDER\" with the licence after it")
endif()
set(holder ${CMAKE_MATCH_1})
set(text ${CMAKE_MATCH_2})
string(REPLACE "\n\n" "\n.\n" text "${text}")
string(REPLACE "\n" "\n " text "${text}")

file(WRITE ${OUT} "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: order

Files: *
Copyright: ${holder}
License: Expat
 ${text}
")
