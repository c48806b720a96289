// The number list text form on C streams, and the one way the programs report failure.
#pragma once

#include <cstdint>
#include <cstdio>

// Reads one number from f exactly as a "%d" conversion does: white space skipped,
// an optional sign, the digits; the first other character stays unread. Returns
// whether a number was stored into *v. A text beyond the 32-bit range clamps to the
// nearest bound. Once f has ended, every later read fails.
bool readnum(FILE* f, int32_t* v);

// Makes count reads of readnum into v[0], v[1], ... with the same results, the
// stream left at the same character; a failed read leaves its slot as it was.
void readnums(FILE* f, int32_t* v, int32_t count);

// Writes v as "%d\n" does: an optional minus sign, the digits, a line end.
void writenum(FILE* f, int32_t v);

// Writes the count values from v on as that many calls of writenum would.
void writenums(FILE* f, const int32_t* v, int32_t count);

// Gives a file stream, before its first read or write, a buffer of 64 KiB, so that
// a large file takes a few calls into the system instead of one for every 4 KiB.
void bigbuffer(FILE* f);

// Prints "prog: what: reason" (or "prog: what" without a reason) on standard error
// and ends the program with status 1.
[[noreturn]] void fail(const char* prog, const char* what, const char* reason);

// Ends the program through fail when count n needs more than the cap slots of a table.
void checkcount(const char* prog, int32_t n, int32_t cap);

// Flushes f, and ends the program through fail if any write to it failed;
// name says what f writes to.
void finish(const char* prog, FILE* f, const char* name);
