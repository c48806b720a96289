#include "numtext.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// One character in or a few bytes out per call is the programs' hot path. glibc's
// unlocked calls skip the stream lock that every locked call takes; elsewhere the
// plain calls do the same job.
#if defined(__GLIBC__)
static int getch(FILE* f) { return getc_unlocked(f); }
static void put(const char* s, size_t k, FILE* f) { fwrite_unlocked(s, 1, k, f); }
#else
static int getch(FILE* f) { return getc(f); }
static void put(const char* s, size_t k, FILE* f) { fwrite(s, 1, k, f); }
#endif

static bool isspace6(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
static bool isdigit10(int c) { return c >= '0' && c <= '9'; }

bool readnum(FILE* f, int32_t* v)
{
	// The end of the input, once met, fails every later read, whatever the
	// platform's stream would hand out after it.
	if (feof(f) || ferror(f))
		return false;

	int c;
	do
		c = getch(f);
	while (isspace6(c));

	bool neg = false;
	if (c == '+' || c == '-') {
		neg = c == '-';
		c = getch(f);
	}
	if (!isdigit10(c)) {
		if (c != EOF)
			ungetc(c, f);
		return false;
	}

	// The magnitude stops growing once past 2^31, so any run of digits stays
	// defined and clamps to the bound on its side.
	const int64_t big = int64_t(INT32_MAX) + 1;
	int64_t m = 0;
	do {
		if (m <= big)
			m = m * 10 + (c - '0');
		c = getch(f);
	} while (isdigit10(c));
	if (c != EOF)
		ungetc(c, f);

	if (neg)
		m = -m;
	if (m > INT32_MAX)
		m = INT32_MAX;
	if (m < INT32_MIN)
		m = INT32_MIN;
	*v = int32_t(m);
	return true;
}

void writenum(FILE* f, int32_t v)
{
	// Digits are made from the end of the buffer backwards; the magnitude is taken
	// in unsigned arithmetic so that -2^31 needs no special case.
	char buf[16];
	char* e = buf + sizeof buf;
	char* s = e;
	*--s = '\n';
	uint32_t m = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
	do {
		*--s = char('0' + m % 10);
		m /= 10;
	} while (m != 0);
	if (v < 0)
		*--s = '-';
	put(s, size_t(e - s), f);
}

void fail(const char* prog, const char* what, const char* reason)
{
	if (reason)
		fprintf(stderr, "%s: %s: %s\n", prog, what, reason);
	else
		fprintf(stderr, "%s: %s\n", prog, what);
	exit(1);
}

void checkcount(const char* prog, int32_t n, int32_t cap)
{
	if (n <= cap)
		return;
	char what[80];
	snprintf(what, sizeof what, "count %ld is more than the %ld values that fit", long(n), long(cap));
	fail(prog, what, nullptr);
}

void finish(const char* prog, FILE* f, const char* name)
{
	int e = fflush(f) != 0 ? errno : 0;
	if (!ferror(f))
		return;
	char what[80];
	snprintf(what, sizeof what, "error writing %s", name);
	fail(prog, what, strerror(e != 0 ? e : EIO));
}
