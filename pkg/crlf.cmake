# Copies the text file IN to OUT with CR LF line ends, whatever IN has, for the
# Windows ZIP: Notepad before Windows 10 shows a file of LF line ends as one line.
# Arguments: -DIN=the text -DOUT=the copy

cmake_minimum_required(VERSION 3.25)

file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
