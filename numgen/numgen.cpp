// numgen: reads a count from standard input and writes that many pseudo-random
// numbers from the C library's generator, one per line, to rdata.txt.

#include "draw.h"
#include "fail/fail.h"
#include "files/files.h"
#include "numtext/numtext.h"

#include <ctime>

int32_t n;

// Created, or emptied, before the count arrives, even on a run that never gets
// one, and held until the end, so that no other run reads a half-written file.
static FILE* createrdata() { return created(openout("rdata.txt"), "rdata.txt"); }

int main()
{
	progname("numgen");
	keepstd();
	FILE* out = createrdata();
	readstdin(&n);
	leaverest();
	// Seeded with the second in which the count arrived: the low 32 bits of the clock.
	seedrand(unsigned(uint32_t(time(nullptr))));
	writedrawn(out, "rdata.txt", n, drawrand);
	closeout(out, "rdata.txt");
	return 0;
}
