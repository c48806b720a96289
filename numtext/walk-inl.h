// The window walk of the vector parse, written once over a form of parseforms.h and
// compiled once for each target: read.cpp includes this file inside a namespace of
// each, the AVX-512 one inside that target region (cpu.h), so that the walk and the
// form it takes are compiled for one processor. No include guard, for that reason.
// It needs from read.cpp: filereader, percentd, stuck, clamped, filebuf and classes.
//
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
// struct of these, in parseforms.h, which the walk below takes as a parameter.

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
// Kept out of readwindows, whose registers it would share: inlined there, the parse
// is slower (doc/tuning.md).
template <class Form>
[[gnu::noinline]] static int32_t walkwindows(const char** pp, const char* e, int32_t* v, int32_t k, int32_t count)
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
			k = walkwindows<Form>(&in.p, in.e, v, k, count);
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
