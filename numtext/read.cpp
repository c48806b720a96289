// Reading numbers with exactly the results of "%d" conversions: one character at a
// time from standard input's stream, and from the data file in large blocks taken
// by the system's own read, parsed in place.

#include "numtext.h"

#include "fail.h"
#include "parse.h"
#include "sysio.h"

#include <cerrno>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// The vector parse, and why its results are those of scan:
//
// 1. It runs only where at least 32 bytes of the block lie ahead, and a step looks
//    at no byte beyond them: 16 bytes for white space, then at most a sign and the
//    16 bytes after it. So it never needs a byte that is not yet read, and never
//    makes a read that scan would not make.
// 2. A step of 16 white-space bytes is what scan's loop skips byte by byte.
// 3. It decides a number only in the one simple form: white space, at most one
//    sign, then 1 to 15 digits and a byte that is no digit, all inside the block.
//    scan takes exactly those bytes and leaves the same next byte.
// 4. 15 digits stay below 10^15, so their value is exact in 64 bits; it is then
//    clamped as scan clamps the magnitude it has kept (scan stops growing it only
//    beyond 2^31, where both give the same bound).
// 5. Anything else (a sign without a digit, junk, a run of 16 digits or more, a
//    block's last 31 bytes) goes to scan, one read at a time, from the same byte.

// Bit i set where byte i of x is one of the six white-space bytes; or, in digits,
// a decimal digit. Bytes are compared unsigned, after a shift to the range's start.
static unsigned spaces(__m128i x)
{
	__m128i t = _mm_sub_epi8(x, _mm_set1_epi8('\t'));
	__m128i ctl = _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(4)), t);
	return unsigned(_mm_movemask_epi8(_mm_or_si128(ctl, _mm_cmpeq_epi8(x, _mm_set1_epi8(' ')))));
}

static unsigned digits(__m128i x)
{
	__m128i t = _mm_sub_epi8(x, _mm_set1_epi8('0'));
	return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(9)), t)));
}

static __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Where the run of the set bits from bit 0 of m ends: 0 to 16.
static unsigned runlength(unsigned m) { return unsigned(__builtin_ctz(~m | 0x10000u)); }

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

// Parses v[k], v[k + 1], ... from *pp while the block ending at e has 32 bytes
// ahead and the text takes the simple form (points 1 to 3 above); leaves *pp at the
// first byte it did not decide. Returns the next k.
static int32_t fastnums(const char** pp, const char* e, int32_t* v, int32_t k, int32_t count)
{
	const char* p = *pp;
	while (k < count && e - p >= 32) {
		unsigned ns = runlength(spaces(load(p)));
		if (ns == 16) {
			p += 16;
			continue;
		}
		p += ns;
		bool neg = *p == '-';
		const char* q = p + (neg || *p == '+');
		unsigned nd = runlength(digits(load(q)));
		if (nd == 0 || nd == 16)
			break;
		uint64_t m = value(q + nd, nd);
		const uint64_t big = uint64_t(INT32_MAX) + 1;
		if (neg)
			v[k] = m >= big ? INT32_MIN : -int32_t(m);
		else
			v[k] = m > INT32_MAX ? INT32_MAX : int32_t(m);
		k++;
		p = q + nd;
	}
	*pp = p;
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
		if (c != EOF && in.e - in.p >= 31) {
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
#endif

int readfile(int fd, int32_t* v, int32_t count)
{
#if defined(__SSE2__)
	return readfast(fd, v, count, fileblock);
#else
	return readplain(fd, v, count, fileblock);
#endif
}
