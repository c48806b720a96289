// Writing number lists to text streams, "%d\n" a value.

#include "numtext.h"

#include "files.h"
#include "parse.h"

#include <cerrno>
#include <cstring>

// The four digits of each of 0000 to 9999: a number is written in groups of four
// from its end, one division by 10000 a group, a third of the divisions of the
// digits one at a time. 40000 bytes, most of which stay in the first-level cache.
struct quadtable {
	char c[40000];
	constexpr quadtable() : c()
	{
		for (int k = 0; k < 10000; k++) {
			c[4 * k] = char('0' + k / 1000);
			c[4 * k + 1] = char('0' + k / 100 % 10);
			c[4 * k + 2] = char('0' + k / 10 % 10);
			c[4 * k + 3] = char('0' + k % 10);
		}
	}
};
constexpr quadtable quads;

// Writes v as "%d\n" into the linemax bytes before s; returns where the text begins. The
// magnitude is taken in unsigned arithmetic, so that -2^31 needs no special case.
// The top group is stored whole and its leading zeros left before the text, as is
// the sign of a value that has none: up to three bytes before the text are
// overwritten, which the writer leaves room for (textpad), and which the line
// before, written after this one, covers. The portable form of the line making,
// and the reference of the lane forms (writelanes.cpp).
static char* format(char* s, int32_t v)
{
	*--s = '\n';
	uint32_t m = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
	while (m >= 10000) {
		uint32_t q = m / 10000;
		s -= 4;
		memcpy(s, quads.c + 4 * (m - q * 10000), 4);
		m = q;
	}
	memcpy(s - 4, quads.c + 4 * m, 4);
	s -= 1 + (m >= 10) + (m >= 100) + (m >= 1000);
	s[-1] = '-';
	return s - (v < 0);
}

char* portablelines(char* end, const int32_t* v, int32_t k)
{
	char* s = end;
	for (int32_t j = k; j > 0;)
		s = format(s, v[--j]);
	return s;
}

static void put(FILE* f, const char* name, const char* s, size_t k)
{
	errno = 0;
	if (fwrite(s, 1, k, f) != k)
		writefailed(name);
}

// Writes the k values from v on, at most writebatch. The lines are made from the
// last value back to the first, ending at the same place in the shared buffer, and
// go to the stream in one call: a call into the stream for each value, or a copy of
// each line into place, costs more than making its text. The lines are made by the
// form chosen for the processor (writelanes.cpp).
static void putbatch(FILE* f, const char* name, const int32_t* v, int32_t k)
{
	char* const end = textbuf + textpad + size_t(writebatch) * linemax;
	char* s = chosenlines(end, v, k);
	put(f, name, s, size_t(end - s));
}

void writenums(FILE* f, const char* name, const int32_t* v, int32_t count)
{
	eachbatch(count, [&](int32_t i, int32_t k) { putbatch(f, name, v + i, k); });
}

void writedrawn(FILE* f, const char* name, int32_t count, void (*draw)(int32_t* v, int32_t k))
{
	static int32_t v[writebatch];
	eachbatch(count, [&](int32_t, int32_t k) {
		draw(v, k);
		putbatch(f, name, v, k);
	});
}
