// The number list text form on C streams, and the one way the programs report failure.
#pragma once

#include <cstdint>
#include <cstdio>

// Reads one number from f exactly as a "%d" conversion does: white space skipped,
// an optional sign, the digits; the first other character stays unread. Returns
// whether a number was stored into *v. A text beyond the 32-bit range clamps to the
// nearest bound. Once f has ended, every later read fails.
bool readnum(FILE* f, int32_t* v);

// Writes v as "%d\n" does: an optional minus sign, the digits, a line end.
void writenum(FILE* f, int32_t v);

// Prints "prog: what: reason" (or "prog: what" without a reason) on standard error
// and ends the program with status 1.
[[noreturn]] void fail(const char* prog, const char* what, const char* reason);

// Ends the program through fail when count n needs more than the cap slots of a table.
void checkcount(const char* prog, int32_t n, int32_t cap);

// Flushes f, and ends the program through fail if any write to it failed;
// name says what f writes to.
void finish(const char* prog, FILE* f, const char* name);
