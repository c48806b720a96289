// Inside the files module: the few calls whose form differs between the C libraries
// of POSIX systems and of Windows, each behind one function. What other modules
// need of them is declared in files.h. posixio.cpp holds the POSIX form, winio.cpp
// the Windows one.
#pragma once

#include "opened.h"

#include <cstdio>

// Puts the offset of the seekable file under input stream f back to the first
// character the stream has not handed out; a pipe or terminal is left as it is.
void syncin(FILE* f);

// The stand-ins of keepstd (files.h): false with errno set where none can be had.
bool standins();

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

// Each open below gives the descriptor, a refusal (opened.h) or the error number
// of the open. A look at the file that fails (its identity, a lock that neither
// takes nor is refused by another's) is that refusal, never taken for an answer:
// the file is then neither held nor emptied.

// Opens the file name for reading, in text mode where the system has one, refuses
// a directory (EISDIR), and holds the file against writers until the program ends
// (or heldbyother).
opened openheldin(const char* name);

// Opens the file name for writing, creating it if it is absent, and holds it
// against every other run until the program ends (or heldbyother); unless it is
// the regular file on standard input (sameasstdin). Then empties it.
opened openheldout(const char* name);

// openheldout apart from the file this run reads (openoutnotsame, files.h), open on
// in, by the name inname: refused (sameasin) where it is that file, as the open
// file shows once open, with inname looked up again then, and also where name
// cannot be opened for writing but leads to it; refused too (inunknown) where
// inname cannot be looked up. A file that this open created and refuses is removed
// again. The file is emptied only after that last look.
opened openheldoutnotsame(const char* name, int in, const char* inname);

// A text stream for writing on the open file fd; nullptr with errno set.
FILE* streamon(int fd);

// Up to len bytes from descriptor fd (sysread, files.h).
long readsome(int fd, void* buf, size_t len);
