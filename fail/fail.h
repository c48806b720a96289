// The one way the programs report failure, shaped like err(3): one line on standard
// error, "prog: what failed: reason", and exit status 1.
#pragma once

#if defined(__GNUC__)
#define ORDER_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define ORDER_PRINTF(f, a)
#endif

// Names the program in every message; called once, first thing in main.
void progname(const char* name);

// Prints the message made from fmt, then ": " and the description of errno, and
// ends the program with status 1.
[[noreturn]] void fail(const char* fmt, ...) ORDER_PRINTF(1, 2);

// The same with the description of the error number e.
[[noreturn]] void failc(int e, const char* fmt, ...) ORDER_PRINTF(2, 3);

// The same with no reason after the message.
[[noreturn]] void failx(const char* fmt, ...) ORDER_PRINTF(1, 2);

// The error number to report for a stream's call that failed: errno, or EIO where
// the call set none (a stream's error flag can be set without it).
int lasterrno();
