// The number list text form: the count and a few numbers read from standard input,
// the data file read in blocks, the lists written to text streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Gives each closed standard descriptor (0, 1, 2) a stand-in, so that no file the
// program opens can take its number: a closed standard input reads as an empty
// one, and writes to a closed standard output or error still fail. Called first.
void keepstd();

// --- Standard input ------------------------------------------------------------

// Reads one number from f exactly as a "%d" conversion does: white space skipped,
// an optional sign, the digits; the first other character stays unread. Returns
// whether a number was stored into *v. A text beyond the 32-bit range clamps to the
// nearest bound. Once f has ended, every later read fails; a read that fails with
// an error leaves ferror(f) set and its reason in errno.
bool readnum(FILE* f, int32_t* v);

// readnum on standard input; a read that fails with an error ends the program
// through fail ("error reading standard input: reason").
void readin(int32_t* v);

// Called after the last read of standard input: what the stream took in ahead of
// it goes back to a seekable input, so that the next program of a script reads on
// from the first character this one did not use.
void leavein();

// --- The data file ---------------------------------------------------------------

// Opens the file name for reading, in text mode where the system has one, and
// refuses a directory. Returns its descriptor, or -1 with errno set.
int openin(const char* name);

// The longest line of the text form, that of the lowest value, and its length.
constexpr char longestline[] = "-2147483648\n";
constexpr size_t linemax = sizeof longestline - 1;

// Bytes per read of the data file: 131071 lines of up to linemax bytes take a few dozen.
constexpr size_t readsize = size_t(1) << 18;

// Makes count "%d" reads, with readnum's results, from the file open on descriptor
// fd into v[0], v[1], ...; a failed read leaves its slot as it was. The file is
// read in large blocks by the system's own read. Returns 0, or the error number of
// a read that failed, in which case what v holds is not to be used.
int readfile(int fd, int32_t* v, int32_t count);

// --- Writing -----------------------------------------------------------------------

// Creates or empties the file name and opens it as a text stream with a buffer of
// 64 KiB; nullptr with errno set if it cannot. One such stream per program.
FILE* openout(const char* name);

// Values per batch of writenums: each batch's text goes to the stream in one call.
// A batch's text takes at most writebatch * linemax bytes, 192 KiB.
constexpr int32_t writebatch = 16384;

// Writes the count values from v on as that many "%d\n" writes would; a write that
// fails ends the program through fail ("error writing name: reason").
void writenums(FILE* f, const char* name, const int32_t* v, int32_t count);

// Flushes f, and ends the program through fail if that, or any write, failed.
void finish(FILE* f, const char* name);
