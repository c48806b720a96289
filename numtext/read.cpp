// Reading numbers with exactly the results of "%d" conversions: one character at a
// time from standard input's stream, and from the data file in large blocks taken
// by the system's own read, parsed in place.

#include "numtext.h"

#include "fail.h"
#include "parse.h"
#include "sysio.h"

#include <cerrno>
// SSE2 is part of x86-64, the one processor family the programs are built for.
#include <emmintrin.h>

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

// A read that fails just after a number's digits ends the number as the end of
// the input would, but the digits still on their way are unknown: the run fails
// there as anywhere else. Nothing after the failed read changes errno.
void readin(int32_t* v)
{
	errno = 0;
	readnum(stdin, v);
	if (ferror(stdin))
		failc(errno != 0 ? errno : EIO, "error reading standard input");
}

void leavein() { syncin(stdin); }

void readcount(int32_t* n, int32_t cap)
{
	readin(n);
	if (*n > cap) {
		leavein();
		failx("count %ld is more than the %ld values that fit", long(*n), long(cap));
	}
}

// --- The data file: blocks by the system's read ---------------------------------

char textbuf[textpad + fileblock + textpad];
static char* const block = textbuf + textpad;

// The block being parsed and the file it comes from. Only refill touches the file;
// the parse keeps p and e in registers between refills.
struct blocks {
	int fd;       // -1 once the file has ended or a read has failed
	int err;      // the error number of the read that failed, or 0
	size_t len;   // bytes per read
	const char* p;
	const char* e;

	int get() { return p < e ? static_cast<unsigned char>(*p++) : refill(); }

	int refill()
	{
		while (fd >= 0) {
			long k = sysread(fd, block, len);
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

int readplain(int fd, int32_t* v, int32_t count, size_t len)
{
	if (count <= 0)
		return 0;
	blocks in = {fd, 0, len, block, block};
	// The character after each number is carried over to the next read, which
	// would take it again first.
	int c = in.get();
	for (int32_t k = 0; k < count; k++)
		if (!scan(in, &c, &v[k]) && stuck(c))
			break;
	return in.err;
}

// The vector parse, and why its results are those of scan:
//
// 1. It looks at a window of 64 bytes at a time, only where the block holds all of
//    them, as masks of where the white space, the digits and the signs stand. So it
//    never needs a byte that is not yet read, and never makes a read that scan
//    would not make.
// 2. It decides a number only in the one simple form: white space, at most one
//    sign, then 1 to 15 digits and a byte that is no digit, all inside the window.
//    scan takes exactly those bytes and leaves the same next byte; a run of white
//    space that fills the rest of the window is what scan's loop skips.
// 3. 15 digits stay below 10^15, so their value is exact in 64 bits; it is then
//    clamped as scan clamps the magnitude it has kept (scan stops growing it only
//    beyond 2^31, where both give the same bound).
// 4. A number that the window cuts moves the window to its first byte. Anything
//    else (a sign without a digit, junk, a run of 16 digits or more, the block's
//    last 63 bytes) goes to scan, one read at a time, from the first byte of the
//    number or of what stands in its place.
// 5. A window never begins inside a run of digits: it begins where the parse stands,
//    after a number or at the first byte of one. So in a window of white space and
//    digits alone, each run of digits is one number in the simple form, from its
//    first byte to the first byte after it.

static __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Bit i of each mask is set where byte i of the window is one of the six white-space
// bytes, a digit, a sign, a minus sign. Bytes are compared unsigned after a shift to
// the start of their range.
struct masks {
	uint64_t space, digit, sign, minus;
};

static masks classify(const char* w)
{
	masks m = {0, 0, 0, 0};
	for (int j = 0; j < 4; j++) {
		__m128i x = load(w + 16 * j);
		__m128i t = _mm_sub_epi8(x, _mm_set1_epi8('\t'));
		__m128i space = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(4)), t),
		                             _mm_cmpeq_epi8(x, _mm_set1_epi8(' ')));
		__m128i u = _mm_sub_epi8(x, _mm_set1_epi8('0'));
		__m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(u, _mm_set1_epi8(9)), u);
		__m128i minus = _mm_cmpeq_epi8(x, _mm_set1_epi8('-'));
		__m128i sign = _mm_or_si128(minus, _mm_cmpeq_epi8(x, _mm_set1_epi8('+')));
		m.space |= uint64_t(unsigned(_mm_movemask_epi8(space))) << (16 * j);
		m.digit |= uint64_t(unsigned(_mm_movemask_epi8(digit))) << (16 * j);
		m.sign |= uint64_t(unsigned(_mm_movemask_epi8(sign))) << (16 * j);
		m.minus |= uint64_t(unsigned(_mm_movemask_epi8(minus))) << (16 * j);
	}
	return m;
}

// The first set bit of m at or above bit i (0 to 63), or 64 if there is none.
static unsigned first(uint64_t m, unsigned i)
{
	m &= ~uint64_t(0) << i;
	return m ? unsigned(__builtin_ctzll(m)) : 64;
}

// keep[k]: the last k of 16 bytes.
struct keeptable {
	unsigned char c[16][16];
	constexpr keeptable() : c()
	{
		for (int k = 0; k < 16; k++)
			for (int i = 16 - k; i < 16; i++)
				c[k][i] = 0xff;
	}
};
constexpr keeptable keep;

// The value of the nd digits (1 to 15) that end at e - 1: the 16 bytes ending there,
// less '0', the bytes before the run masked off; then pairs, fours and eights of
// digits joined by pmaddwd, whose products stay within 32 bits.
static uint64_t value(const char* e, unsigned nd)
{
	__m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep.c[nd]));
	__m128i x = _mm_and_si128(_mm_sub_epi8(load(e - 16), _mm_set1_epi8('0')), mask);
	__m128i zero = _mm_setzero_si128();
	__m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), _mm_set_epi16(1, 10, 1, 10, 1, 10, 1, 10));
	__m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), _mm_set_epi16(1, 10, 1, 10, 1, 10, 1, 10));
	__m128i fours = _mm_madd_epi16(_mm_packs_epi32(lo, hi), _mm_set_epi16(1, 100, 1, 100, 1, 100, 1, 100));
	__m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set_epi16(1, 10000, 1, 10000, 1, 10000, 1, 10000));
	uint32_t top = uint32_t(_mm_cvtsi128_si32(eights));
	uint32_t low = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
	return uint64_t(top) * 100000000u + low;
}

// Parses v[k], v[k + 1], ... from *pp while the text takes the simple form, in
// windows that the block ending at e holds whole; leaves *pp at the first byte it
// did not decide. Returns the next k. Only bit operations on the masks stand
// between one number and the next: the loads and the values are off that path.
static int32_t fastnums(const char** pp, const char* e, int32_t* v, int32_t k, int32_t count)
{
	const char* w = *pp;
	while (e - w >= 64) {
		masks m = classify(w);
		if ((m.space | m.digit) == ~uint64_t(0)) {
			// Only white space and digits, as numgen writes them: every run of
			// digits is a number, and the k-th start of a run pairs with the k-th
			// end. Clearing the lowest bit of each is all that one number waits
			// for, where the general loop below waits for two searches.
			uint64_t starts = m.digit & ~(m.digit << 1);
			uint64_t ends = ~m.digit & m.digit << 1;
			unsigned i = 64;
			while (starts) {
				unsigned b = unsigned(__builtin_ctzll(starts));
				if (!ends) {
					if (b == 0) {  // 64 digits or more
						*pp = w;
						return k;
					}
					i = b;  // cut by the window: the next one starts at it
					break;
				}
				unsigned end = unsigned(__builtin_ctzll(ends));
				unsigned nd = end - b;
				if (nd >= 16) {
					*pp = w + b;
					return k;
				}
				uint64_t x = value(w + end, nd);
				v[k] = x > INT32_MAX ? INT32_MAX : int32_t(x);
				if (++k == count) {
					*pp = w + end;
					return k;
				}
				starts &= starts - 1;
				ends &= ends - 1;
			}
			w += i;
			continue;
		}
		unsigned i = 0;  // where the parse stands in the window
		for (;;) {
			unsigned t = first(~m.space, i);  // the first byte of the number
			if (t == 64) {
				i = 64;
				break;
			}
			unsigned b = t + unsigned(m.sign >> t & 1);  // its first digit
			unsigned end = b < 64 ? first(~m.digit, b) : 64;
			if (end == 64 && 64 - b < 16 && t > 0) {
				i = t;  // cut by the window: the next one starts at it
				break;
			}
			unsigned nd = end - b;
			if (nd == 0 || nd >= 16) {
				*pp = w + t;
				return k;
			}
			uint64_t x = value(w + end, nd);
			const uint64_t big = uint64_t(INT32_MAX) + 1;
			if (m.minus >> t & 1)
				v[k] = x >= big ? INT32_MIN : -int32_t(x);
			else
				v[k] = x > INT32_MAX ? INT32_MAX : int32_t(x);
			if (++k == count) {
				*pp = w + end;
				return k;
			}
			i = end;
		}
		w += i;
	}
	*pp = w;
	return k;
}

int readfast(int fd, int32_t* v, int32_t count, size_t len)
{
	if (count <= 0)
		return 0;
	blocks in = {fd, 0, len, block, block};
	int c = in.get();
	int32_t k = 0;
	while (k < count) {
		// c is taken from the block just before p: put it back for the vector
		// parse, and take again the byte where it stops.
		if (c != EOF && in.e - in.p >= 63) {
			in.p--;
			k = fastnums(&in.p, in.e, v, k, count);
			if (k == count)
				break;
			c = in.get();
		}
		if (!scan(in, &c, &v[k]) && stuck(c))
			break;
		k++;
	}
	return in.err;
}

int readfile(int fd, int32_t* v, int32_t count) { return readfast(fd, v, count, fileblock); }
