// orderdisk: reads a count from standard input, sorts that many numbers from
// rdata.txt and writes them to sorted.txt in ascending order, one per line.

#include "numtext.h"
#include "sort.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

// 131072 slots: slot 0 is never used, so 131071 values fit.
const int32_t cap = 131071;
int32_t d[cap + 1];
int32_t n;

static const char* prog = "orderdisk";
static int inerr;  // why rdata.txt could not be opened

// Opens the data file before the count is read, so that a file which appears only
// while the program waits is not used. Whether it opened matters only once a
// value is to be read: with no values to read, a missing file is no failure.
static FILE* openin()
{
	FILE* f = fopen("rdata.txt", "r");
	struct stat st;
	if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
		// Some systems open a directory for reading; its reads would all fail.
		fclose(f);
		f = nullptr;
		errno = EISDIR;
	}
	inerr = f ? 0 : errno;
	if (f)
		bigbuffer(f);
	return f;
}

static FILE* openout()
{
	FILE* f = fopen("sorted.txt", "w");
	if (!f)
		fail(prog, "cannot create sorted.txt", strerror(errno));
	bigbuffer(f);
	return f;
}

static void load(FILE* in)
{
	if (n >= 1 && !in)
		fail(prog, "cannot open rdata.txt", strerror(inerr));
	readnums(in, d + 1, n);
}

static void store(FILE* out)
{
	writenums(out, d + 1, n);
}

int main()
{
	FILE* in = openin();
	FILE* out = openout();
	readnum(stdin, &n);
	checkcount(prog, n, cap);
	load(in);
	quicksort(1, n);
	store(out);
	finish(prog, out, "sorted.txt");
	return 0;
}
