// numgen: reads a count from standard input and writes that many pseudo-random
// numbers from the C library's generator, one per line, to rdata.txt.

#include "fail.h"
#include "numtext.h"

#include <cstdlib>
#include <ctime>

int32_t n;

int main()
{
	progname("numgen");
	keepstd();
	// Created, or emptied, before the count arrives, even on a run that never gets one.
	FILE* out = openout("rdata.txt");
	if (!out)
		fail("cannot create rdata.txt");
	readin(&n);
	leavein();
	// Seeded with the second in which the count arrived: the low 32 bits of the clock.
	srand(unsigned(uint32_t(time(nullptr))));
	// The values go out a chunk at a time; counting up to n rather than through it
	// keeps the counter below 2^31 - 1.
	int32_t v[4096];
	for (int32_t i = 0; i < n;) {
		int32_t k = n - i < 4096 ? n - i : 4096;
		for (int32_t j = 0; j < k; j++)
			v[j] = rand();
		writenums(out, "rdata.txt", v, k);
		i += k;
	}
	finish(out, "rdata.txt");
	return 0;
}
