// The files and descriptors: the standard ones kept from being taken over, the data
// file and the result file opened and held for the run, standard input left to the
// next program, an output stream closed and its close checked, and the system's own
// read, which the data file's reader takes. The opens return what failed or why they
// refused the file, and each program's main reports it through the messages here.
#pragma once

#include "opened.h"

#include <cstddef>
#include <cstdio>

// Gives each closed standard descriptor (0, 1, 2) a stand-in, so that no file the
// program opens can take its number: a closed standard input reads as an empty
// one, and writes to a closed standard output or error still fail. Ends the
// program with "cannot open a stand-in for a closed standard stream: reason" where
// none can be had. And a write beyond the file size limit (ulimit -f) fails with
// EFBIG ("File too large"), reported as any failed write is, where the system
// would end the program by SIGXFSZ without a word. Called first.
void keepstd();

// Opens the file name for reading, in text mode where the system has one, and
// refuses a directory (EISDIR). The file is held against writers until the program
// ends.
opened openin(const char* name);

// A text stream on a file created or emptied: the stream, or nullptr and why there
// is none, a refusal or else the error number err; where the refusal is a failed
// look (opened.h), err is its error number.
struct outfile {
	FILE* f;
	refusal why;
	int err;
};

// Creates or empties the file name and opens it as a text stream with a buffer of
// 64 KiB, held against every other run until the program ends. One such stream per
// program. Nothing is emptied, and nothing created, where another run holds the file
// or where it is the regular file on standard input. The system's own rules for an
// open that may create (on Linux protected_regular and protected_fifos in a sticky
// folder, protected_symlinks on the way) hold as they do for the shell's ">".
// Where a FIFO stands in its place, a write after its reader has gone fails with
// EPIPE ("Broken pipe"), reported as any failed write, where the system would end
// the program by SIGPIPE: a program that opens its output here writes no standard
// output, whose pipeline would expect the signal.
outfile openout(const char* name);

// openout for a program that also reads the file inname, open on descriptor in, or
// -1 where it could not be opened, which refuses name unless it is shown to be
// another file: nothing is emptied, and nothing created, where name is that file
// too, however its links lead there; where inname is absent, where an open of name
// would create it, through links of any length, whatever they are changed to
// meanwhile; and where inname stands but cannot be looked up. A file that the open
// created and then refused is removed again while this run holds it, so that no
// other run can be using it, and only where its name still leads to it.
outfile openoutnotsame(const char* name, int in, const char* inname);

// What main makes of an open's result, each message written once (refused.cpp):
// where the open refused the file name, or a look at it failed, the program ends
// through failx or failc with the message for it. checkheld, for openin, gives
// "NAME is in use by another run", "NAME is in use by another program", "cannot
// examine NAME: reason" and "cannot lock NAME: reason", and returns otherwise,
// leaving a failed open's error number to the caller (a data file is reported only
// once it is read).
void checkheld(const opened& o, const char* name);

// The stream that openout opened on the file name: where there is none, checkheld's
// messages, "NAME is the same file as standard input", "cannot compare NAME with
// standard input: reason", or "cannot create NAME: reason".
FILE* created(const outfile& out, const char* name);

// The stream that openoutnotsame opened on the file name apart from the file inname:
// where there is none, created's messages, "NAME is the same file as INNAME", or
// "cannot compare NAME with INNAME: reason".
FILE* creatednotsame(const outfile& out, const char* name, const char* inname);

// Up to len bytes from descriptor fd: the count, 0 at the end, or -1 with errno.
long sysread(int fd, void* buf, size_t len);

// Leaves the rest of standard input to the next program of a script, called after
// the last read: what the stream took in ahead of it goes back to a seekable input,
// so that the next program reads on from the first character this one did not use.
void leaverest();

// Ends the program after a write to the stream of the file name failed, through
// failc ("error writing name: reason"), with errno as the reason. A stream may fail
// without setting errno (a write error met earlier, which only its error flag
// keeps): the reason is then EIO, never errno 0's "Success". The writers of the
// number text (numtext/write.cpp) end through it too.
[[noreturn]] void writefailed(const char* name);

// Flushes and closes f, and ends the program through writefailed if that, or any
// write, failed. f is not to be used afterwards.
void closeout(FILE* f, const char* name);
