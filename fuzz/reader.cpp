// Fuzzes readnum on arbitrary bytes, read to the end as one stream, against the C
// library's own "%d" on the same bytes. Every read must store a number exactly when
// "%d" does and stop at the same byte; inside the 32-bit range it must store the
// same number, and beyond it the nearest bound. "%lld" on a third copy of the
// stream tells which side of the range a text lies on: it reads the same bytes,
// and its own out-of-range result keeps the sign. Then readfile makes the same
// reads from a file holding the bytes, read in chunks: it must store what readnum
// stored and leave the other slots alone; and so must each parse of the list in
// parse.h (the vector parse, its portable form, the plain rules), called directly
// with reads of several lengths, so that the ends of chunks and of the vector
// parse's windows fall everywhere.

#include "numtext/numtext.h"
#include "numtext/parse.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// A stream that reads the size bytes from data on. fmemopen takes no empty buffer;
// the empty input reads /dev/null instead.
FILE* openbytes(const uint8_t* data, size_t size)
{
	if (size == 0)
		return fopen("/dev/null", "r");
	return fmemopen(const_cast<uint8_t*>(data), size, "r");
}

[[noreturn]] void bad(const char* what, size_t k, long pos)
{
	fprintf(stderr, "reader: read %zu at byte %ld: %s\n", k, pos, what);
	abort();
}

int32_t clamp(long long v)
{
	if (v > INT32_MAX)
		return INT32_MAX;
	if (v < INT32_MIN)
		return INT32_MIN;
	return int32_t(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	FILE* a = openbytes(data, size);  // readnum
	FILE* b = openbytes(data, size);  // fscanf "%d"
	FILE* c = openbytes(data, size);  // fscanf "%lld"
	if (!a || !b || !c)
		abort();

	const int32_t unset = 0x5a5a5a5a;
	std::vector<int32_t> got;  // what each read left in its destination
	std::vector<long> after;   // where each read stopped

	// A read that stores a number, or fails after a sign, moves on by at least one
	// byte; the first failed read that moves nothing shows that every later one
	// fails the same way, and ends the run.
	for (size_t k = 0;; k++) {
		if (k > size + 1)
			bad("the reads never stop", k, ftell(a));
		long before = ftell(a);
		int32_t v = unset;
		int vb = 0;
		long long vc = 0;
		bool ra = readnum(a, &v);
		bool rb = fscanf(b, "%d", &vb) == 1;
		bool rc = fscanf(c, "%lld", &vc) == 1;
		long pos = ftell(a);
		got.push_back(v);
		after.push_back(pos);
		if (ra != rb || rb != rc)
			bad(ra ? "readnum stored a number that %d did not" : "readnum stored no number where %d did", k, before);
		if (pos != ftell(b) || pos != ftell(c))
			bad("readnum stopped at another byte than %d", k, before);
		if (!ra) {
			if (v != unset)
				bad("a failed read stored something", k, before);
			if (pos == before)
				break;
			continue;
		}
		if (vc >= INT32_MIN && vc <= INT32_MAX ? v != vb || v != vc : v != clamp(vc))
			bad("readnum stored another number", k, before);
	}

	int fd = memfd_create("reader", 0);
	if (fd < 0 || write(fd, data, size) != ssize_t(size))
		abort();
	// readfile itself, then each parse of the list with short reads, reads of a
	// window and a few bytes more or less, and whole chunks.
	const size_t lens[] = {1 + size % 13, 63, 64, 65 + size % 67, readsize};
	std::vector<int32_t> many(got.size());
	for (size_t j = 0; j <= std::size(parses) * std::size(lens); j++) {
		const char* name = j == 0 ? "readfile" : parses[(j - 1) / std::size(lens)].name;
		if (lseek(fd, 0, SEEK_SET) != 0)
			abort();
		std::fill(many.begin(), many.end(), unset);
		int e = j == 0 ? readfile(fd, many.data(), int32_t(many.size()))
		               : parses[(j - 1) / std::size(lens)].run(fd, many.data(), int32_t(many.size()),
		                                                       lens[(j - 1) % std::size(lens)]);
		if (e != 0) {
			fprintf(stderr, "reader: %s\n", name);
			bad("the reader reported an error", 0, 0);
		}
		for (size_t k = 0; k < got.size(); k++)
			if (many[k] != got[k]) {
				fprintf(stderr, "reader: %s, reads of %zu bytes\n", name, j == 0 ? readsize : lens[(j - 1) % std::size(lens)]);
				bad("the data file reader stored another number than readnum", k, k > 0 ? after[k - 1] : 0);
			}
	}
	close(fd);

	fclose(a);
	fclose(b);
	fclose(c);
	return 0;
}
