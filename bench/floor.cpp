// floor: what numgen and orderdisk would cost with no text work, for run.sh to
// measure beside them. Each makes the program's own system calls on as many bytes:
// the same opens, the count read from standard input through the same stream, the
// same reads of rdata.txt, and the same stream calls of the same lengths on a stream
// opened by openout, whose writes the C library then makes as it makes the
// programs'. The bytes written are a fixed pattern of digits and line ends.
//
//   floor gen < count.txt          numgen: the values drawn, their lines counted
//                                  (digits by comparisons), no text made
//   floor disk SIZE ... < count.txt
//                                  orderdisk: rdata.txt read in the same chunks up
//                                  to the bytes the parse would take, no parse and
//                                  no sort; then one stream call of each SIZE, the
//                                  lengths of sorted.txt's batches, measured before
//   floor batch                    prints writebatch, the values of one such batch

#include "fail/fail.h"
#include "files/files.h"
#include "numgen/draw.h"
#include "numtext/numtext.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

int32_t n;

static char text[size_t(writebatch) * linemax];  // the bytes written, a pattern
static char chunk[readsize];
static int32_t v[writebatch];

static void put(FILE* f, const char* name, size_t k)
{
	if (fwrite(text, 1, k, f) != k)
		fail("error writing %s", name);
}

// The bytes of the line "%d\n" of x, which is at least 0.
static size_t linelength(int32_t x)
{
	return size_t(2 + (x >= 10) + (x >= 100) + (x >= 1000) + (x >= 10000) + (x >= 100000) + (x >= 1000000) +
	              (x >= 10000000) + (x >= 100000000) + (x >= 1000000000));
}

// The stream that openout gave for the file name. run.sh runs the floors alone in
// its scratch folder, where no other run holds the files; a refusal is no error
// number, so it is named rather than handed to strerror.
static FILE* streamof(outfile out, const char* name)
{
	if (out.why != refusal::none)
		failx("cannot create %s: held by another run, or a file the run reads", name);
	if (!out.f)
		failc(out.err, "cannot create %s", name);
	return out.f;
}

static void gen()
{
	FILE* out = streamof(openout("rdata.txt"), "rdata.txt");
	readstdin(&n);
	leaverest();
	seedrand(unsigned(uint32_t(time(nullptr))));
	// numgen's batches, drawn as writedrawn draws them.
	eachbatch(n, [&](int32_t, int32_t k) {
		drawrand(v, k);
		size_t bytes = 0;
		for (int32_t j = 0; j < k; j++)
			bytes += linelength(v[j]);
		put(out, "rdata.txt", bytes);
	});
	closeout(out, "rdata.txt");
}

static void disk(int argc, char** argv)
{
	opened o = openin("rdata.txt");
	if (o.why != refusal::none)
		failx("cannot open rdata.txt: held by another run or not to be looked at");
	if (o.fd < 0)
		failc(o.err, "cannot open rdata.txt");
	int in = o.fd;
	FILE* out = streamof(openoutnotsame("sorted.txt", in, "rdata.txt"), "sorted.txt");
	readstdin(&n);
	leaverest();
	// The parse takes every byte of the values and their line ends: as many as
	// sorted.txt gets.
	size_t want = 0;
	for (int i = 0; i < argc; i++)
		want += strtoul(argv[i], nullptr, 10);
	for (size_t got = 0; got < want;) {
		long k = sysread(in, chunk, sizeof chunk);
		if (k <= 0)
			failc(k < 0 ? errno : EIO, "error reading rdata.txt");
		got += size_t(k);
	}
	for (int i = 0; i < argc; i++)
		put(out, "sorted.txt", strtoul(argv[i], nullptr, 10));
	closeout(out, "sorted.txt");
}

int main(int argc, char** argv)
{
	progname("floor");
	keepstd();
	for (size_t k = 0; k < sizeof text; k++)
		text[k] = "1234567890\n"[k % 11];
	if (argc >= 2 && strcmp(argv[1], "gen") == 0)
		gen();
	else if (argc >= 2 && strcmp(argv[1], "disk") == 0)
		disk(argc - 2, argv + 2);
	else if (argc >= 2 && strcmp(argv[1], "batch") == 0)
		printf("%ld\n", long(writebatch));
	else
		failx("usage: floor gen | floor disk SIZE ... | floor batch");
	return 0;
}
