#include "numtext.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// One character in or a few bytes out per call is the programs' hot path. A reader
// holds the stream it takes characters from. On glibc it also holds the stream's
// buffer pointers, which getc_unlocked tests and moves on: kept in locals for a
// whole run of reads, they need not go through memory for every character, and
// they go back into the stream (give) before anything else touches it. Elsewhere
// the plain calls do the same job; glibc's unlocked calls skip the stream lock.
#if defined(__GLIBC__)
struct reader {
	FILE* f;
	const char* p;
	const char* e;
};
static void take(reader& r)
{
	r.p = r.f->_IO_read_ptr;
	r.e = r.f->_IO_read_end;
}
static reader reading(FILE* f)
{
	reader r = {f, nullptr, nullptr};
	take(r);
	return r;
}
static void give(reader& r) { r.f->_IO_read_ptr = const_cast<char*>(r.p); }
static int getch(reader& r)
{
	if (r.p < r.e)
		return static_cast<unsigned char>(*r.p++);
	give(r);
	int c = getc_unlocked(r.f);
	take(r);
	return c;
}
static size_t emit(const char* s, size_t k, FILE* f) { return fwrite_unlocked(s, 1, k, f); }
#else
struct reader {
	FILE* f;
};
static reader reading(FILE* f) { return reader{f}; }
static void give(reader&) {}
static int getch(reader& r) { return getc(r.f); }
static size_t emit(const char* s, size_t k, FILE* f) { return fwrite(s, 1, k, f); }
#endif

// Why the first write that failed did so: a large write can fail inside the stream
// long before the flush at the end, which then has nothing left to say.
static int werr;

static void put(const char* s, size_t k, FILE* f)
{
	if (emit(s, k, f) != k && werr == 0)
		werr = errno;
}

static bool isspace6(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
static bool isdigit10(int c) { return c >= '0' && c <= '9'; }

// One "%d" conversion on r's stream, whose next character *c has already been
// taken from it. Leaves in *c the first character after what the conversion took,
// taken from the stream but not yet examined. Returns whether a number was stored
// into *v.
static bool scan(reader& r, int* c, int32_t* v)
{
	int ch = *c;
	while (isspace6(ch))
		ch = getch(r);

	bool neg = false;
	if (ch == '+' || ch == '-') {
		neg = ch == '-';
		ch = getch(r);
	}
	if (!isdigit10(ch)) {
		*c = ch;
		return false;
	}

	// The magnitude stops growing once past 2^31, so any run of digits stays
	// defined and clamps to the bound on its side.
	const int64_t big = int64_t(INT32_MAX) + 1;
	int64_t m = 0;
	do {
		if (m <= big)
			m = m * 10 + (ch - '0');
		ch = getch(r);
	} while (isdigit10(ch));
	*c = ch;

	if (neg)
		m = -m;
	if (m > INT32_MAX)
		m = INT32_MAX;
	if (m < INT32_MIN)
		m = INT32_MIN;
	*v = int32_t(m);
	return true;
}

// Whether a read that failed at c leaves every later read failing at c too.
static bool stuck(int c) { return c == EOF || !(isspace6(c) || isdigit10(c) || c == '+' || c == '-'); }

bool readnum(FILE* f, int32_t* v)
{
	// The end of the input, once met, fails every later read, whatever the
	// platform's stream would hand out after it.
	if (feof(f) || ferror(f))
		return false;
	reader r = reading(f);
	int c = getch(r);
	bool ok = scan(r, &c, v);
	give(r);
	if (c != EOF)
		ungetc(c, f);
	return ok;
}

void readnums(FILE* f, int32_t* v, int32_t count)
{
	if (count <= 0 || feof(f) || ferror(f))
		return;
	// The character after each number is carried over to the next read, which
	// would take it again first; only the last one goes back into the stream.
	reader r = reading(f);
	int c = getch(r);
	for (int32_t k = 0; k < count; k++)
		if (!scan(r, &c, &v[k]) && stuck(c))
			break;
	give(r);
	if (c != EOF)
		ungetc(c, f);
}

// Writes v as "%d\n" into the 12 bytes before e; returns where the text begins.
// Digits are made from the end backwards, two at a time from a table of the pairs
// 00..99, which halves the divisions; the magnitude is taken in unsigned arithmetic
// so that -2^31 needs no special case.
struct pairtable {
	char c[200];
	constexpr pairtable() : c()
	{
		for (int k = 0; k < 100; k++) {
			c[2 * k] = char('0' + k / 10);
			c[2 * k + 1] = char('0' + k % 10);
		}
	}
};
constexpr pairtable pairs;

static char* format(char* e, int32_t v)
{
	char* s = e;
	*--s = '\n';
	uint32_t m = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
	while (m >= 100) {
		uint32_t q = m / 100;
		s -= 2;
		memcpy(s, pairs.c + 2 * (m - q * 100), 2);
		m = q;
	}
	if (m >= 10) {
		s -= 2;
		memcpy(s, pairs.c + 2 * m, 2);
	} else {
		*--s = char('0' + m);
	}
	if (v < 0)
		*--s = '-';
	return s;
}

void writenum(FILE* f, int32_t v)
{
	char buf[12];
	char* s = format(buf + sizeof buf, v);
	put(s, size_t(buf + sizeof buf - s), f);
}

void writenums(FILE* f, const int32_t* v, int32_t count)
{
	// The lines are gathered here and handed to the stream a few thousand at a
	// time: a call into the stream for each value costs more than making its text.
	char buf[1 << 15];
	char* e = buf;
	for (int32_t k = 0; k < count; k++) {
		if (e > buf + sizeof buf - 12) {
			put(buf, size_t(e - buf), f);
			e = buf;
		}
		char t[12];
		char* s = format(t + sizeof t, v[k]);
		size_t len = size_t(t + sizeof t - s);
		memcpy(e, s, len);
		e += len;
	}
	put(buf, size_t(e - buf), f);
}

void bigbuffer(FILE* f) { setvbuf(f, nullptr, _IOFBF, size_t(1) << 16); }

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
	if (werr != 0)
		e = werr;
	char what[80];
	snprintf(what, sizeof what, "error writing %s", name);
	fail(prog, what, strerror(e != 0 ? e : EIO));
}
