// The number list text form: the count and a few numbers read from standard input,
// the data file read in chunks, the lists written to text streams. The files and
// streams themselves are opened, held and closed by files/ (files.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// --- Standard input ------------------------------------------------------------

// Reads one number from f exactly as a "%d" conversion does: white space skipped,
// an optional sign, the digits; the first other character stays unread. Returns
// whether a number was stored into *v. A text beyond the 32-bit range clamps to the
// nearest bound. Once f has ended, every later read fails; a read that fails with
// an error leaves ferror(f) set and its reason in errno.
bool readnum(FILE* f, int32_t* v);

// readnum on standard input; a read that fails with an error, before a number or
// within one, ends the program through fail ("error reading standard input: reason").
void readstdin(int32_t* v);

// Reads the count into *n as readstdin does, and checks it where it enters: a count
// above cap ends the program through failx ("count N is more than the CAP values
// that fit", or "count out of range, more than the CAP values that fit" for one
// beyond the 32-bit range), with standard input first left as leaverest (files.h)
// leaves it, since the count is then the last thing read.
void readcount(int32_t* n, int32_t cap);

// --- The data file ---------------------------------------------------------------

// The longest line of the text form, that of the lowest value, and its length.
constexpr char longestline[] = "-2147483648\n";
constexpr size_t linemax = sizeof longestline - 1;

// Bytes per read of the data file, the chunk that the parse then works through: 131071
// lines of up to linemax bytes take a few dozen.
constexpr size_t readsize = size_t(1) << 18;

// Makes count "%d" reads, with readnum's results, from the file open on descriptor
// fd into v[0], v[1], ...; a failed read leaves its slot as it was. The file is
// read in large chunks by the system's own read. Returns 0, or the error number of
// a read that failed, in which case what v holds is not to be used.
int readfile(int fd, int32_t* v, int32_t count);

// --- Writing -----------------------------------------------------------------------

// Values per batch of the writer: each batch's text goes to the stream in one call.
// A batch's text takes at most writebatch * linemax bytes, 192 KiB.
constexpr int32_t writebatch = 16384;

// Calls batch(i, k) for the batches that cover values 0 to count - 1 in order: k is
// writebatch, or less for the last batch, and i the first value of the batch.
// Counting up to count rather than through it keeps i below 2^31 - 1.
template <class Batch>
void eachbatch(int32_t count, Batch batch)
{
	for (int32_t i = 0; i < count;) {
		int32_t k = count - i < writebatch ? count - i : writebatch;
		batch(i, k);
		i += k;
	}
}

// Writes the count values from v on as that many "%d\n" writes would; a write that
// fails ends the program through writefailed ("error writing name: reason"), which
// files.h declares.
void writenums(FILE* f, const char* name, const int32_t* v, int32_t count);

// Writes count values made by draw, as writenums does: each batch's k values are
// drawn into a table of writebatch slots by draw(v, k) just before they are
// written, so that memory stays the same for every count.
void writedrawn(FILE* f, const char* name, int32_t count, void (*draw)(int32_t* v, int32_t k));
