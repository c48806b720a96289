#include "fail.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char* prog = "order";

void progname(const char* name) { prog = name; }

// The line is made whole first and handed to standard error in one call, so that
// it goes out in one piece.
[[noreturn]] static void report(const char* reason, const char* fmt, va_list ap)
{
	char what[256], line[512];
	vsnprintf(what, sizeof what, fmt, ap);
	if (reason)
		snprintf(line, sizeof line, "%s: %s: %s\n", prog, what, reason);
	else
		snprintf(line, sizeof line, "%s: %s\n", prog, what);
	fputs(line, stderr);
	exit(1);
}

void fail(const char* fmt, ...)
{
	const char* reason = strerror(errno);
	va_list ap;
	va_start(ap, fmt);
	report(reason, fmt, ap);
}

void failc(int e, const char* fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	report(strerror(e), fmt, ap);
}

void failx(const char* fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	report(nullptr, fmt, ap);
}
