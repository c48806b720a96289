// Reading numbers with exactly the results of "%d" conversions: one character at a
// time from standard input's stream, and from the data file in large blocks taken
// by the system's own read, parsed in place.

#include "numtext.h"

#include "fail.h"
#include "sysio.h"

#include <cerrno>

static bool isspace6(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
static bool isdigit10(int c) { return c >= '0' && c <= '9'; }

// Whether a read that failed at c leaves every later read failing at c too.
static bool stuck(int c) { return c == EOF || !(isspace6(c) || isdigit10(c) || c == '+' || c == '-'); }

// One "%d" conversion on the characters that in.get() hands out, the first of which,
// *c, has already been taken. Leaves in *c the first character after what the
// conversion took, taken but not yet examined. Returns whether a number was stored
// into *v.
template <class Input>
static bool scan(Input& in, int* c, int32_t* v)
{
	int ch = *c;
	while (isspace6(ch))
		ch = in.get();

	bool neg = false;
	if (ch == '+' || ch == '-') {
		neg = ch == '-';
		ch = in.get();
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
		ch = in.get();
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

// --- Standard input: a few numbers through the stream --------------------------

struct stream {
	FILE* f;
	int get() { return getc(f); }
};

bool readnum(FILE* f, int32_t* v)
{
	// The end of the input, once met, fails every later read, whatever the
	// platform's stream would hand out after it.
	if (feof(f) || ferror(f))
		return false;
	stream in = {f};
	int c = in.get();
	bool ok = scan(in, &c, v);
	if (c != EOF)
		ungetc(c, f);
	return ok;
}

void readin(int32_t* v)
{
	if (!readnum(stdin, v) && ferror(stdin))
		fail("error reading standard input");
}

void leavein() { syncin(stdin); }

// --- The data file: blocks by the system's read ---------------------------------

// The block lives for the run, like the value table.
static char block[fileblock];

// The block being parsed and the file it comes from. Only refill touches the file;
// the parse keeps p and e in registers between refills.
struct blocks {
	int fd;       // -1 once the file has ended or a read has failed
	int err;      // the error number of the read that failed, or 0
	const char* p;
	const char* e;

	int get() { return p < e ? static_cast<unsigned char>(*p++) : refill(); }

	int refill()
	{
		while (fd >= 0) {
			long k = sysread(fd, block, sizeof block);
			if (k > 0) {
				p = block;
				e = block + k;
				return static_cast<unsigned char>(*p++);
			}
			if (k < 0 && errno == EINTR)
				continue;
			err = k < 0 ? errno : 0;
			fd = -1;
		}
		return EOF;
	}
};

int readfile(int fd, int32_t* v, int32_t count)
{
	if (count <= 0)
		return 0;
	blocks in = {fd, 0, block, block};
	// The character after each number is carried over to the next read, which
	// would take it again first.
	int c = in.get();
	for (int32_t k = 0; k < count; k++)
		if (!scan(in, &c, &v[k]) && stuck(c))
			break;
	return in.err;
}
