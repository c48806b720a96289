#include "fail.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char* prog = "order";

void progname(const char* name) { prog = name; }

int lasterrno() { return errno != 0 ? errno : EIO; }

// The line of the message made from fmt and its arguments ap, then ": " and reason
// where there is one. It is made whole first and handed to standard error in one
// call, so that it goes out in one piece.
static void say(const char* reason, const char* fmt, va_list ap)
{
	char what[256];
	vsnprintf(what, sizeof what, fmt, ap);
	char line[512];
	if (reason)
		snprintf(line, sizeof line, "%s: %s: %s\n", prog, what, reason);
	else
		snprintf(line, sizeof line, "%s: %s\n", prog, what);
	fputs(line, stderr);
}

void fail(const char* fmt, ...)
{
	const char* reason = strerror(errno);
	va_list ap;
	va_start(ap, fmt);
	say(reason, fmt, ap);
	va_end(ap);
	exit(1);
}

void failc(int e, const char* fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	say(strerror(e), fmt, ap);
	va_end(ap);
	exit(1);
}

void failx(const char* fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	say(nullptr, fmt, ap);
	va_end(ap);
	exit(1);
}
