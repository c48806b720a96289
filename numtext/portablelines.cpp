// The portable form of the writer's line making, value by value: the form that every
// processor runs, and the reference of the group forms (writegroups.cpp), which make
// with it the first values of a batch that fill no group of theirs.
//
// A file of its own, apart from the group forms that call it: compiled with them, GCC
// sees that it touches no vector register and leaves out the vzeroupper before the
// AVX2 form's call into it, and the upper halves of the registers would stay dirty
// after the call, into whatever SSE code runs next.

#include "lines.h"

#include <cstdint>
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
// before, written after this one, covers.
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
