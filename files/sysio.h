// Inside the files module: the few calls whose form differs between the C libraries
// of POSIX systems and of Windows, each behind one function. What other modules
// need of them is declared in files.h. posixio.cpp holds the POSIX form, winio.cpp
// the Windows one.
#pragma once

#include "files.h"

#include <cstdio>

// Puts the offset of the seekable file under input stream f back to the first
// character the stream has not handed out; a pipe or terminal is left as it is.
void syncin(FILE* f);

// The opens below return a descriptor, -1 with errno set, or refused(why) where
// they refuse the file (files.h): another run holds it, the file to be written is
// the one this run reads or the one on standard input, or the file this run reads
// cannot be looked up. refusalof gives the refusal that such a result stands for,
// none for a descriptor or -1.
constexpr int refused(refusal why) { return -1 - int(why); }
constexpr refusal refusalof(int fd) { return fd < -1 ? refusal(-1 - fd) : refusal::none; }

// The mark that a run sets on a file it is about to hold, before the open, and
// keeps until it ends, so that where the open finds the file held another run can
// be told from another program: heldby gives heldbyother where another run's mark
// stands, or where no mark can be had, and heldbyprogram where none does. Only
// Windows, whose share modes any program sets, has marks; elsewhere heldby is
// heldbyother.
struct holdmark {
	char id[40];
	void* h;
};
holdmark markheld(const char* name);
refusal heldby(const holdmark& m);

// Waits 10 ms, between two opens of a file that another program may hold.
void nap();

// Opens the file name for reading, in text mode where the system has one, refuses
// a directory, and holds the file against writers until the program ends. Returns
// its descriptor, refused(refusal::heldbyother), or -1 with errno set.
int openheldin(const char* name);

// Opens the file name for writing, creating it if it is absent but leaving what it
// holds, and holds it against every other run until the program ends; unless it is
// the regular file on standard input, or, where inname is given, the file that this
// run reads (openoutnotsame, files.h), as the open file shows once open, with inname
// looked up again then: that file is left as it is, and one that the open created
// is removed again. Where name cannot be opened for writing but leads to the file
// this run reads, sameasin all the same. Returns its descriptor, refused(why) for
// heldbyother, sameasin, sameasstdin, or inunknown with errno set to the reason of
// the look-up, or -1 with errno set. Emptying is left to emptystream, after that
// last look.
int openheldout(const char* name, int in, const char* inname);

// Empties the file open for writing on fd and opens a text stream on it; nullptr
// with errno set if either fails.
FILE* emptystream(int fd);
