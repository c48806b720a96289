// Inside the number text module: the parses of the data file (read.cpp) and their
// list. The tests call the parses directly, with small chunks, to put every kind of
// text across chunk and vector boundaries; the fuzz target and the benchmark walk the
// list too.
#pragma once

#include "numtext.h"

// readfile with reads of len bytes (1 to readsize) and the exact "%d" rules applied
// one character at a time: the rules the vector parse falls back on, over the same
// chunks. The tests and the fuzz target run both against the stream reader.
int readplain(int fd, int32_t* v, int32_t count, size_t len);

// readfile with reads of len bytes (1 to readsize): where a chunk holds a whole
// window of 64 bytes, white space and numbers of up to 15 digits are parsed a window
// at a time; everything else goes through readplain's rules. Its results are
// readplain's. On x86-64 the windows are classified with AVX-512 where the
// processor runs it, else with SSE2, and their digits converted with SSE2;
// elsewhere both in portable C++.
int readvector(int fd, int32_t* v, int32_t count, size_t len);

#if defined(__x86_64__)
// readvector with the SSE2 form on every x86-64 processor, so that one with
// AVX-512 tests and measures it too; the same results.
int readsse2(int fd, int32_t* v, int32_t count, size_t len);
#endif

// readvector with the portable forms on every processor, so that x86-64 tests and
// measures them too; the same results.
int readportable(int fd, int32_t* v, int32_t count, size_t len);

// A parse of the data file: readfile's contract with reads of len bytes.
struct parse {
	const char* name;
	int (*run)(int fd, int32_t* v, int32_t count, size_t len);
};

// Every parse of the data file, for the tests, the fuzz target and the benchmark,
// which walk the list, so that a new parse is one line of it: first the one readfile
// runs, then on x86-64 its SSE2 form (the same one where the processor has no
// AVX-512), then its portable form (the same one on processors other than
// x86-64), last the plain rules that all fall back on. The names are those of the
// benchmarks' results, which bench/run.sh reads.
inline constexpr parse parses[] = {
	{"vector", readvector},
#if defined(__x86_64__)
	{"sse2", readsse2},
#endif
	{"portable", readportable},
	{"plain", readplain},
};
