// Inside the number text module: the parses of the data file and their list, the
// buffer that reading and writing share, and the forms of the writer's line making.
// The tests call the parses directly, with small chunks, to put every kind of text
// across chunk and vector boundaries, and each form of the writer on every 32-bit
// value.
#pragma once

#include "numtext.h"

// Bytes of slack before and after the chunks in the shared buffer: the vector parse
// loads the 16 bytes that end at a number's last digit, which may begin before the
// chunk, and the writer's lane forms store each line as the 16 bytes that end at its
// line end: up to 14 bytes before the batch's first line, when that is "0\n" (the
// portable form writes up to three).
constexpr size_t textpad = 16;
static_assert(textpad >= 16 - 2, "a line's store of 16 bytes, ending after its two bytes or more");

// The module's one large buffer, for the run: the data file's chunks while it is
// read, then the text of each batch of writenums. No program reads and writes at
// once. textbuf + textpad is where a chunk starts.
extern char textbuf[textpad + readsize + textpad];

static_assert(size_t(writebatch) * linemax <= readsize, "a batch's text must fit the buffer");

// readfile with reads of len bytes (1 to readsize) and the exact "%d" rules applied
// one character at a time: the rules the vector parse falls back on, over the same
// chunks. The tests and the fuzz target run both against the stream reader.
int readplain(int fd, int32_t* v, int32_t count, size_t len);

// readfile with reads of len bytes (1 to readsize): where a chunk holds a whole
// window of 64 bytes, white space and numbers of up to 15 digits are parsed a window
// at a time; everything else goes through readplain's rules. Its results are
// readplain's. On x86-64 the windows are classified and their digits converted
// with SSE2, elsewhere in portable C++.
int readvector(int fd, int32_t* v, int32_t count, size_t len);

// readvector with the portable forms on every processor, so that x86-64 tests and
// measures them too; the same results.
int readportable(int fd, int32_t* v, int32_t count, size_t len);

// A parse of the data file: readfile's contract with reads of len bytes.
struct parse {
	const char* name;
	int (*run)(int fd, int32_t* v, int32_t count, size_t len);
};

// Every parse of the data file, for the tests, the fuzz target and the benchmark,
// which walk the list, so that a new parse is one entry: first the one readfile
// runs, then its portable form (the same one on processors other than x86-64),
// last the plain rules that both fall back on. The names are those of the
// benchmarks' results, which bench/run.sh reads.
inline constexpr parse parses[] = {
	{"vector", readvector},
	{"portable", readportable},
	{"plain", readplain},
};

// --- The writer's line making --------------------------------------------------

// Makes the lines "%d\n" of the k values from v on, the last ending at end and each
// ending where the next begins, and returns where the first begins. Up to 14 bytes
// before that are overwritten (textpad); nothing at or after end.
using makelines = char* (*)(char* end, const int32_t* v, int32_t k);

// A form of the line making for one kind of processor: all make the same bytes.
struct lineform {
	const char* name;
	bool (*runs)();  // whether this processor, and the system, run its instructions
	makelines lines;
};

// Every form built in, best first: on x86-64 the lane forms, AVX2 (16 values at
// once) and SSE2 (every x86-64 processor, 8 at once); last, on every processor, the
// portable one. The writer runs the first one whose runs() holds.
extern const lineform lineforms[];
extern const size_t nlineforms;

// The form that the writer calls. It starts as a stub that sets it to the first form
// of the list that this processor runs, at the first call.
extern makelines chosenlines;

// The portable form, value by value, and the reference of the others: the lane forms
// make with it the first values of a batch that fill no group of theirs.
char* portablelines(char* end, const int32_t* v, int32_t k);
