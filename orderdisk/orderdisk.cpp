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
static infile openrdata()
{
	infile in = openin("rdata.txt");
	if (in.err == heldbyother)
		failx("rdata.txt is in use by another run");
	if (in.err == heldbyprogram)
		failx("rdata.txt is in use by another program");
	return in;
}

static FILE* createsorted(int in)
{
	outfile out = openoutnotsame("sorted.txt", in, "rdata.txt");
	if (out.err == heldbyother)
		failx("sorted.txt is in use by another run");
	if (out.err == heldbyprogram)
		failx("sorted.txt is in use by another program");
	if (out.err == sameasin)
		failx("sorted.txt is the same file as rdata.txt");
	if (out.err == sameasstdin)
		failx("sorted.txt is the same file as standard input");
	if (out.err == inunknown)
		failc(out.lookup, "cannot compare sorted.txt with rdata.txt");
	if (!out.f)
		failc(out.err, "cannot create sorted.txt");
	return out.f;
}

static void load(infile in)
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
	if (!keepstd())
		fail("cannot open a stand-in for a closed standard stream");
	infile in = openrdata();
	FILE* out = createsorted(in.fd);
	readcount(&n, cap);
	leaverest();
	load(in);
	quicksort(1, n);
	store(out);
	return 0;
}
