// orderdisk: reads a count from standard input, sorts that many numbers from
// rdata.txt and writes them to sorted.txt in ascending order, one per line.

#include "core/sort.h"
#include "fail/fail.h"
#include "files/files.h"
#include "numtext/numtext.h"

// 131072 slots: slot 0 is never used, so 131071 values fit.
const int32_t cap = 131071;
int32_t d[cap + 1];
int32_t n;

// The data file is opened before the count is read, so that a file which appears
// only while the program waits is not used. Whether it opened matters only once a
// value is to be read (load): with no values to read, a missing file is no failure.
// Both files are held from then on, so that no other run writes them meanwhile.
static opened openrdata()
{
	opened in = openin("rdata.txt");
	checkheld(in, "rdata.txt");
	return in;
}

static FILE* createsorted(int in)
{
	return creatednotsame(openoutnotsame("sorted.txt", in, "rdata.txt"), "sorted.txt", "rdata.txt");
}

static void load(opened in)
{
	if (n < 1)
		return;
	if (in.fd < 0)
		failc(in.err, "cannot open rdata.txt");
	if (int e = readfile(in.fd, d + 1, n))
		failc(e, "error reading rdata.txt");
}

static void store(FILE* out)
{
	writenums(out, "sorted.txt", d + 1, n);
	closeout(out, "sorted.txt");
}

int main()
{
	progname("orderdisk");
	keepstd();
	opened in = openrdata();
	FILE* out = createsorted(in.fd);
	readcount(&n, cap);
	leaverest();
	load(in);
	quicksort(1, n);
	store(out);
	return 0;
}
