// numgen: reads a count from standard input and writes that many pseudo-random
// numbers from the C library's generator, one per line, to rdata.txt.

#include "draw.h"
#include "fail.h"
#include "numtext.h"

#include <ctime>

int32_t n;

int main()
{
	progname("numgen");
	keepstd();
	// Created, or emptied, before the count arrives, even on a run that never gets
	// one, and held until the end, so that no other run reads a half-written file.
	FILE* out = openout("rdata.txt");
	readin(&n);
	leaverest();
	// Seeded with the second in which the count arrived: the low 32 bits of the clock.
	seedrand(unsigned(uint32_t(time(nullptr))));
	writedrawn(out, "rdata.txt", n, drawrand);
	finish(out, "rdata.txt");
	return 0;
}
