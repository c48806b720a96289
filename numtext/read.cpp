// Reading numbers with exactly the results of "%d" conversions: one character at a
// time from standard input's stream, and from the data file in large chunks taken
// by the system's own read, parsed in place.

#include "numtext.h"

#include "fail.h"
#include "parse.h"
#include "sysio.h"

#include <cassert>
#include <cerrno>
#include <cstring>
// The vector parse has a portable form for every processor, and on x86-64 one in
// SSE2, which every such processor has.
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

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

bool readnum(FILE* f, int32_t* v)
{
	// The end of the input, once met, fails every later read, whatever the
	// platform's stream would hand out after it.
	if (feof(f) || ferror(f))
		return false;
	stream in = {f};
	int c = in.get();
	bool ok = percentd(in, &c, v);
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

// --- The data file: chunks by the system's read ---------------------------------

char textbuf[textpad + readsize + textpad];
static char* const filebuf = textbuf + textpad;

// The chunk of the file being parsed, in filebuf, and the file it comes from. Only
// refill touches the file; the parse keeps p and e in registers between refills.
struct filereader {
	int fd;       // -1 once the file has ended or a read has failed
	int err;      // the error number of the read that failed, or 0
	size_t len;   // bytes per read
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

// The vector parse, and why its results are those of percentd:
//
// 1. It looks at a window of 64 bytes at a time, only where the chunk holds all of
//    them, as masks of where the white space, the digits and the signs stand. So it
//    never needs a byte that is not yet read, and never makes a read that percentd
//    would not make.
// 2. It decides a number only in the one simple form: white space, at most one
//    sign, then 1 to 15 digits and a byte that is no digit, all inside the window.
//    percentd takes exactly those bytes and leaves the same next byte; a run of
//    white space that fills the rest of the window is what percentd's loop skips.
// 3. 15 digits stay below 10^15, so their value is exact in 64 bits; it is then
//    clamped as percentd clamps the magnitude it has kept (percentd stops growing
//    it only beyond 2^31, where both give the same bound).
// 4. A number that the window cuts moves the window to its first byte. Anything
//    else (a sign without a digit, junk, a run of 16 digits or more, the chunk's
//    last 63 bytes) goes to percentd, one read at a time, from the first byte of
//    the number or of what stands in its place.
// 5. A window never begins inside a run of digits: it begins where the parse stands,
//    after a number or at the first byte of one. So in a window of white space and
//    digits alone, each run of digits is one number in the simple form, from its
//    first byte to the first byte after it.
//
// Two parts of it have a form for each kind of processor, and the same results on
// all: classify, the masks of a window and whether it is white space and digits
// alone (with rest, the masks that classify may leave out, which only a window of
// other bytes needs), and digitvalue, the value of a run of digits. Each form is a
// struct of these, which the parse takes as a parameter.

// Bit i of each mask is set where byte i of the window is one of the six white-space
// bytes, a digit, a sign, a minus sign.
// simple: whether the window holds white space and digits alone.
struct classes {
	uint64_t space, digit, sign, minus;
	bool simple;
};

// The portable form. The window is classified 16 bytes at a time in the vector
// types that GCC and clang share (compiled to SSE2 on x86-64, to NEON on aarch64;
// 1.15 ms against 1.50 ms for 131071 values of numgen's text with 64-bit words
// alone), each compare's lanes then gathered into 16 bits of the mask, byte i of
// the window into bit i, on either byte order. The digits are converted in 64-bit
// words made from the bytes in the text's order, the first in the lowest byte.
struct portableparse {
	static constexpr uint64_t ones = 0x0101010101010101u;

	// The 8 bytes from p on, p[0] in the lowest byte: one load where that is the
	// processor's byte order, byte by byte elsewhere.
	static uint64_t word(const char* p)
	{
		uint64_t x = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
		memcpy(&x, p, 8);
#else
		for (int i = 0; i < 8; i++)
			x |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
#endif
		return x;
	}

	// 16 bytes in the vector form that GCC and clang share, compared lane by lane.
	typedef unsigned char bytes16 __attribute__((vector_size(16)));

	static bytes16 load16(const char* p)
	{
		bytes16 x;
		memcpy(&x, p, 16);
		return x;
	}

	static bytes16 splat(unsigned char c) { return bytes16{} + c; }

	// The 16 bits of a compare's lanes of all ones or zeros, lane i in bit i: the
	// lanes as two words, the lowest bit of each byte gathered by lanebits.
	template <class Lanes>
	static uint64_t bits16(Lanes t)
	{
		uint64_t w[2];
		memcpy(w, &t, 16);
		return lanebits(w[0] & ones) | lanebits(w[1] & ones) << 8;
	}

	// Bit i from the lowest bit of the i-th byte in memory of w, the others 0: each
	// bit is multiplied into bit 56 + i, and no two products meet.
	static uint64_t lanebits(uint64_t w)
	{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
		return (w * 0x0102040810204080u) >> 56;
#else
		return (w * 0x8040201008040201u) >> 56;
#endif
	}

	// The digits, and whether the window is white space and digits alone; the
	// rest waits for rest, which the text that numgen writes never needs.
	static classes classify(const char* w)
	{
		classes m = {0, 0, 0, 0, false};
		bytes16 simple = splat(0xff);
		for (int j = 0; j < 4; j++) {
			bytes16 x = load16(w + 16 * j);
			auto digit = bytes16(x - splat('0')) < 10;
			simple &= bytes16(digit | (bytes16(x - splat('\t')) < 5) | (x == ' '));
			m.digit |= bits16(digit) << (16 * j);
		}
		uint64_t all[2];
		memcpy(all, &simple, 16);
		m.simple = (all[0] & all[1]) == ~uint64_t(0);
		return m;
	}

	// The white space and the signs.
	static void rest(const char* w, classes& m)
	{
		for (int j = 0; j < 4; j++) {
			bytes16 x = load16(w + 16 * j);
			m.space |= bits16((bytes16(x - splat('\t')) < 5) | (x == ' ')) << (16 * j);
			m.sign |= bits16((x == '-') | (x == '+')) << (16 * j);
			m.minus |= bits16(x == '-') << (16 * j);
		}
	}

	// The value of a word of eight digit values, the first in the lowest byte:
	// neighbours joined into pairs, pairs into fours, fours into the eight.
	static uint64_t eight(uint64_t x)
	{
		x = x * 10 + (x >> 8);
		x = ((x & 0x000000ff000000ffu) * (100 + (uint64_t(1000000) << 32)) +
		     ((x >> 16) & 0x000000ff000000ffu) * (1 + (uint64_t(10000) << 32))) >> 32;
		return uint32_t(x);
	}

	// The value of the nd digits (1 to 15) that end at e - 1: the 16 bytes ending
	// there as two words, the bytes before the run masked off, and of each digit
	// its low four bits, which are its value. The masks are made without branches,
	// which the mixed lengths of random values would mispredict.
	static uint64_t digitvalue(const char* e, unsigned nd)
	{
		assert(nd >= 1 && nd <= 15);
		const uint64_t nibbles = 0x0f0f0f0f0f0f0f0fu;
		unsigned inlast = nd < 8 ? nd : 8;  // 1 to 8 digits in the last word
		unsigned infirst = nd - inlast;     // 0 to 7 in the one before
		uint64_t last = word(e - 8) & nibbles & ~uint64_t(0) << (8 * (8 - inlast));
		uint64_t first = word(e - 16) & nibbles & ~(~uint64_t(0) >> (8 * infirst));
		return eight(first) * 100000000u + eight(last);
	}
};

#if defined(__x86_64__)

// keep.c[k]: the last k of 16 bytes.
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

// The SSE2 form: 16 bytes a compare. Bytes are compared unsigned after a shift to
// the start of their range.
struct sse2parse {
	static __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

	static classes classify(const char* w)
	{
		classes m = {0, 0, 0, 0, false};
		for (int j = 0; j < 4; j++) {
			__m128i x = load16(w + 16 * j);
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
		m.simple = (m.space | m.digit) == ~uint64_t(0);
		return m;
	}

	// classify has found them all already.
	static void rest(const char*, classes&) {}

	// The value of the nd digits (1 to 15) that end at e - 1: the 16 bytes ending
	// there, less '0', the bytes before the run masked off; then pairs, fours and
	// eights of digits joined by pmaddwd, whose products stay within 32 bits.
	static uint64_t digitvalue(const char* e, unsigned nd)
	{
		assert(nd >= 1 && nd <= 15);
		__m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep.c[nd]));
		__m128i x = _mm_and_si128(_mm_sub_epi8(load16(e - 16), _mm_set1_epi8('0')), mask);
		__m128i zero = _mm_setzero_si128();
		__m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), _mm_set_epi16(1, 10, 1, 10, 1, 10, 1, 10));
		__m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), _mm_set_epi16(1, 10, 1, 10, 1, 10, 1, 10));
		__m128i fours = _mm_madd_epi16(_mm_packs_epi32(lo, hi), _mm_set_epi16(1, 100, 1, 100, 1, 100, 1, 100));
		__m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set_epi16(1, 10000, 1, 10000, 1, 10000, 1, 10000));
		uint32_t top = uint32_t(_mm_cvtsi128_si32(eights));
		uint32_t low = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
		return uint64_t(top) * 100000000u + low;
	}
};

using vectorparse = sse2parse;

#else

using vectorparse = portableparse;

#endif

// The lowest set bit of m, which is not 0.
static unsigned lowestbit(uint64_t m)
{
	return unsigned(__builtin_ctzll(m));
}

// The first set bit of m at or above bit i (0 to 63), or 64 if there is none.
static unsigned firstset(uint64_t m, unsigned i)
{
	m &= ~uint64_t(0) << i;
	return m ? lowestbit(m) : 64;
}

// Where the parse of a window stopped: at the byte pos of the window, and whether
// the numbers go on in the next window (more) or return to the caller: the count
// is reached, or percentd takes over at pos.
struct windowend {
	unsigned pos;
	bool more;
};

// The numbers of a window w of white space and digits alone (as numgen writes
// them), into v[k], v[k + 1], ..., with the masks m: every run of digits is a
// number, and the k-th start of a run pairs with the k-th end. Clearing the lowest
// bit of each is all that one number waits for, where anywindow waits for two
// searches.
template <class Form>
static windowend digitswindow(const char* w, const classes& m, int32_t* v, int32_t& k, int32_t count)
{
	uint64_t starts = m.digit & ~(m.digit << 1);
	uint64_t ends = ~m.digit & m.digit << 1;
	while (starts) {
		unsigned b = lowestbit(starts);
		if (!ends) {
			if (b == 0)  // 64 digits or more
				return {0, false};
			return {b, true};  // cut by the window: the next one starts at it
		}
		unsigned end = lowestbit(ends);
		unsigned nd = end - b;
		if (nd >= 16)
			return {b, false};
		v[k] = clamped(Form::digitvalue(w + end, nd), false);
		if (++k == count)
			return {end, false};
		starts &= starts - 1;
		ends &= ends - 1;
	}
	return {64, true};
}

// The numbers of a window w of any bytes, with the masks m: from where the parse
// stands, the white space skipped, a sign taken, then the run of digits.
template <class Form>
static windowend anywindow(const char* w, const classes& m, int32_t* v, int32_t& k, int32_t count)
{
	unsigned i = 0;  // where the parse stands in the window
	for (;;) {
		unsigned t = firstset(~m.space, i);  // the first byte of the number
		if (t == 64)
			return {64, true};
		unsigned b = t + unsigned(m.sign >> t & 1);  // its first digit
		unsigned end = b < 64 ? firstset(~m.digit, b) : 64;
		if (end == 64 && 64 - b < 16 && t > 0)
			return {t, true};  // cut by the window: the next one starts at it
		unsigned nd = end - b;
		if (nd == 0 || nd >= 16)
			return {t, false};
		v[k] = clamped(Form::digitvalue(w + end, nd), m.minus >> t & 1);
		if (++k == count)
			return {end, false};
		i = end;
	}
}

// Parses v[k], v[k + 1], ... from *pp while the text takes the simple form, in
// windows that the chunk ending at e holds whole; leaves *pp at the first byte it
// did not decide. Returns the next k. Only bit operations on the masks stand
// between one number and the next: the loads and the values are off that path.
// Kept out of readwindows, whose registers it would share: inlined there, the SSE2
// parse took 4 % longer (0.627 ms against 0.606 for 131071 values of numgen's text).
template <class Form>
[[gnu::noinline]] static int32_t windows(const char** pp, const char* e, int32_t* v, int32_t k, int32_t count)
{
	const char* w = *pp;
	while (e - w >= 64) {
		classes m = Form::classify(w);
		windowend at;
		if (m.simple) {
			at = digitswindow<Form>(w, m, v, k, count);
		} else {
			Form::rest(w, m);
			at = anywindow<Form>(w, m, v, k, count);
		}
		w += at.pos;
		if (!at.more)
			break;
	}
	*pp = w;
	return k;
}

template <class Form>
static int readwindows(int fd, int32_t* v, int32_t count, size_t len)
{
	if (count <= 0)
		return 0;
	filereader in = {fd, 0, len, filebuf, filebuf};
	int c = in.get();
	int32_t k = 0;
	while (k < count) {
		// c is taken from the chunk just before p: put it back for the vector
		// parse, and take again the byte where it stops.
		if (c != EOF && in.e - in.p >= 63) {
			in.p--;
			k = windows<Form>(&in.p, in.e, v, k, count);
			if (k == count)
				break;
			c = in.get();
		}
		if (!percentd(in, &c, &v[k]) && stuck(c))
			break;
		k++;
	}
	return in.err;
}

int readfast(int fd, int32_t* v, int32_t count, size_t len) { return readwindows<vectorparse>(fd, v, count, len); }

int readportable(int fd, int32_t* v, int32_t count, size_t len) { return readwindows<portableparse>(fd, v, count, len); }

int readfile(int fd, int32_t* v, int32_t count) { return readfast(fd, v, count, readsize); }
