// The files and descriptors: the standard ones kept from being taken over, the data
// file and the result file opened and held for the run, standard input left to the
// next program, an output stream closed and its close checked. The opens return
// what failed, and each program's main reports it.
#pragma once

#include <cstdio>

// Gives each closed standard descriptor (0, 1, 2) a stand-in, so that no file the
// program opens can take its number: a closed standard input reads as an empty
// one, and writes to a closed standard output or error still fail. Returns false,
// with errno set, where no stand-in can be had, and the program must not go on.
// Called first.
bool keepstd();

// What the opens give as the reason in place of an error number: another run holds
// the file, or the file to be written is the one this run reads.
constexpr int heldbyother = -2;
constexpr int sameasin = -3;

// A file open for reading: its descriptor, or -1 and why it could not be opened
// (an error number, or heldbyother).
struct infile {
	int fd;
	int err;
};

// Opens the file name for reading, in text mode where the system has one, and
// refuses a directory (EISDIR). The file is held against writers until the program
// ends.
infile openin(const char* name);

// A text stream on a file created or emptied: the stream, or nullptr and why there
// is none (an error number, heldbyother or sameasin).
struct outfile {
	FILE* f;
	int err;
};

// Creates or empties the file name and opens it as a text stream with a buffer of
// 64 KiB, held against every other run until the program ends. One such stream per
// program. Nothing is emptied where another run holds the file or where it is the
// file named inname: the file open on descriptor in, or where in is -1, the file
// inname names, or the absent one that a link name would create in its place.
outfile openout(const char* name, int in = -1, const char* inname = nullptr);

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
void finish(FILE* f, const char* name);

// Asks the system to map the alen bytes from a and the blen bytes from b now,
// writable, so that their first writes take no page fault each; in one call where
// the two lie close together, covering what lies between. Linux has the call since
// 5.14 (MADV_POPULATE_WRITE); elsewhere, or where the system refuses it, nothing is
// done: it only saves time.
void prefault(void* a, size_t alen, void* b, size_t blen);
