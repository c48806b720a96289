// orderdisk: reads a count from standard input, sorts that many numbers from
// rdata.txt and writes them to sorted.txt in ascending order, one per line.

#include "fail.h"
#include "numtext.h"
#include "sort.h"

#include <cerrno>

// 131072 slots: slot 0 is never used, so 131071 values fit.
const int32_t cap = 131071;
int32_t d[cap + 1];
int32_t n;

// The data file is opened before the count is read, so that a file which appears
// only while the program waits is not used. Whether it opened matters only once a
// value is to be read: with no values to read, a missing file is no failure. Both
// files are held from then on, so that no other run writes them meanwhile.
static int in = -1;
static int inerr;  // why rdata.txt could not be opened
static FILE* out;

static void openfiles()
{
	in = openin("rdata.txt");
	inerr = in < 0 ? errno : 0;
	out = openout("sorted.txt", in, "rdata.txt");
}

static void load()
{
	if (n < 1)
		return;
	if (in < 0)
		failc(inerr, "cannot open rdata.txt");
	if (int e = readfile(in, d + 1, n))
		failc(e, "error reading rdata.txt");
}

static void store()
{
	writenums(out, "sorted.txt", d + 1, n);
	finish(out, "sorted.txt");
}

int main()
{
	progname("orderdisk");
	keepstd();
	openfiles();
	readcount(&n, cap);
	leaverest();
	load();
	quicksort(1, n);
	store();
	return 0;
}
