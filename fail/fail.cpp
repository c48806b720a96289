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
[[noreturn]] static void report(const char* reason, const char* what)
{
	char line[512];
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
	char what[256];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(what, sizeof what, fmt, ap);
	va_end(ap);
	report(reason, what);
}

void failc(int e, const char* fmt, ...)
{
	char what[256];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(what, sizeof what, fmt, ap);
	va_end(ap);
	report(strerror(e), what);
}

void failx(const char* fmt, ...)
{
	char what[256];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(what, sizeof what, fmt, ap);
	va_end(ap);
	report(nullptr, what);
}
