// Reading numbers with exactly the results of "%d" conversions: one character at a
// time from standard input's stream, and from the data file in large chunks taken
// by the system's own read, parsed in place.

#include "numtext.h"

#include "cpu/bits.h"
#include "cpu/cpu.h"

#include "fail/fail.h"
#include "files/files.h"
#include "memory/memory.h"
#include "parse.h"
#include "parseforms.h"
#include "textbuf.h"

#include <cerrno>

static bool isspace6(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
static bool isdigit10(int c) { return c >= '0' && c <= '9'; }

// Whether a read that failed at c leaves every later read failing at c too.
static bool stuck(int c) { return c == EOF || !(isspace6(c) || isdigit10(c) || c == '+' || c == '-'); }

// The value of a text with the magnitude m, after a minus sign if neg, clamped to
// the 32-bit bounds as every parse here clamps it.
static int32_t clamped(uint64_t m, bool neg)
{
	const uint64_t big = uint64_t(INT32_MAX) + 1;
	if (neg)
		return m >= big ? INT32_MIN : -int32_t(m);
	return m > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(m);
}

// One "%d" conversion on the characters that in.get() hands out, the first of which,
// *c, has already been taken. Leaves in *c the first character after what the
// conversion took, taken but not yet examined. Returns whether a number was stored
// into *v.
template <class Input>
static bool percentd(Input& in, int* c, int32_t* v)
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
	const uint64_t big = uint64_t(INT32_MAX) + 1;
	uint64_t m = 0;
	do {
		if (m <= big)
			m = m * 10 + unsigned(ch - '0');
		ch = in.get();
	} while (isdigit10(ch));
	*c = ch;
	*v = clamped(m, neg);
	return true;
}

// --- Standard input: a few numbers through the stream --------------------------

struct stream {
	FILE* f;
	int get() { return getc(f); }
};

// Standard input's stream for the count, which also keeps the magnitude of the
// last run of digits it handed out, grown as percentd grows it: past 2^31 - 1 the
// count was beyond the 32-bit range, which its clamped value no longer shows.
struct countstream {
	FILE* f;
	uint64_t m;
	bool indigits;

	int get()
	{
		int c = getc(f);
		if (isdigit10(c)) {
			if (!indigits)
				m = 0;
			if (m <= uint64_t(INT32_MAX) + 1)
				m = m * 10 + unsigned(c - '0');
		}
		indigits = isdigit10(c);
		return c;
	}
};

template <class Input>
static bool readthrough(Input& in, int32_t* v)
{
	// The end of the input, once met, fails every later read, whatever the
	// platform's stream would hand out after it.
	if (feof(in.f) || ferror(in.f))
		return false;
	int c = in.get();
	bool ok = percentd(in, &c, v);
	if (c != EOF)
		ungetc(c, in.f);
	return ok;
}

bool readnum(FILE* f, int32_t* v)
{
	stream in = {f};
	return readthrough(in, v);
}

// A read that fails just after a number's digits ends the number as the end of
// the input would, but the digits still on their way are unknown: the run fails
// there as anywhere else. Nothing after the failed read changes errno.
template <class Input>
static void readorfail(Input& in, int32_t* v)
{
	errno = 0;
	readthrough(in, v);
	if (ferror(stdin))
		failc(lasterrno(), "error reading standard input");
}

void readstdin(int32_t* v)
{
	stream in = {stdin};
	readorfail(in, v);
}

// A count beyond the 32-bit range is named as such, not as the bound it clamps to,
// which the user did not give.
void readcount(int32_t* n, int32_t cap)
{
	countstream in = {stdin, 0, false};
	readorfail(in, n);
	if (*n > cap) {
		leaverest();
		if (in.m > uint64_t(INT32_MAX))
			failx("count out of range, more than the %ld values that fit", long(cap));
		failx("count %ld is more than the %ld values that fit", long(*n), long(cap));
	}
}

// --- The data file: chunks by the system's read ---------------------------------

char textbuf[textpad + readsize + textpad];
static char* const filebuf = textbuf + textpad;

// The chunk of the file being parsed, in filebuf, and the file it comes from. Only
// refill touches the file; the parse keeps p and e in registers between refills.
struct filereader {
	int fd;      // -1 once the file has ended or a read has failed
	int err;     // the error number of the read that failed, or 0
	size_t len;  // bytes per read
	const char* p;
	const char* e;

	int get() { return p < e ? static_cast<unsigned char>(*p++) : refill(); }

	int refill()
	{
		while (fd >= 0) {
			long k = sysread(fd, filebuf, len);
			if (k > 0) {
				p = filebuf;
				e = filebuf + k;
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

int readplain(int fd, int32_t* v, int32_t count, size_t len)
{
	if (count <= 0)
		return 0;
	filereader in = {fd, 0, len, filebuf, filebuf};
	// The character after each number is carried over to the next read, which
	// would take it again first.
	int c = in.get();
	for (int32_t k = 0; k < count; k++)
		if (!percentd(in, &c, &v[k]) && stuck(c))
			break;
	return in.err;
}

// The walk, for the forms that every processor of its kind runs, and on x86-64 for
// the AVX-512 one.
namespace anywhere {
#include "walk-inl.h"
}  // namespace anywhere

#if defined(__x86_64__)

AVX512_BEGIN
namespace avx512walk {
#include "walk-inl.h"
}  // namespace avx512walk

static int readavx512(int fd, int32_t* v, int32_t count, size_t len)
{
	return avx512walk::readwindows<avx512parse>(fd, v, count, len);
}
AVX512_END

int readsse2(int fd, int32_t* v, int32_t count, size_t len)
{
	return anywhere::readwindows<sse2parse>(fd, v, count, len);
}

// The forms of the vector parse on x86-64, best first (cpu.h): the walk takes its
// form as a template parameter, so each form is a whole walk of its own.
const form<int (*)(int fd, int32_t* v, int32_t count, size_t len)> parseforms[] = {
	{"avx512", hasavx512, readavx512},
	{"sse2", everywhere, readsse2},
};

static int choose(int fd, int32_t* v, int32_t count, size_t len);

// The parse readvector runs: at the first call, the first form that runs here.
static int (*chosenparse)(int fd, int32_t* v, int32_t count, size_t len) = choose;

static int choose(int fd, int32_t* v, int32_t count, size_t len)
{
	chosenparse = firstthatruns(parseforms, sizeof parseforms / sizeof parseforms[0]).code;
	return chosenparse(fd, v, count, len);
}

int readvector(int fd, int32_t* v, int32_t count, size_t len) { return chosenparse(fd, v, count, len); }

#else

int readvector(int fd, int32_t* v, int32_t count, size_t len)
{
	return anywhere::readwindows<portableparse>(fd, v, count, len);
}

#endif

int readportable(int fd, int32_t* v, int32_t count, size_t len)
{
	return anywhere::readwindows<portableparse>(fd, v, count, len);
}

// The values and the chunk buffer are first written here: they are mapped first,
// no more of them than count values take, the buffer's share for the writer after
// the sort as well.
int readfile(int fd, int32_t* v, int32_t count)
{
	if (count > 0) {
		size_t text = size_t(count) * linemax + 2 * textpad;
		prefault(v, size_t(count) * sizeof *v, textbuf, text < sizeof textbuf ? text : sizeof textbuf);
	}
	return readvector(fd, v, count, readsize);
}
