// Writing number lists to text streams, "%d\n" a value.

#include "numtext.h"

#include "fail.h"

#include <cerrno>
#include <cstring>

FILE* openout(const char* name)
{
	// A buffer of the library's own choosing is 4 KiB with glibc, which also
	// ignores the size asked for when no buffer is given.
	static char buf[1 << 16];
	FILE* f = fopen(name, "w");
	if (f)
		setvbuf(f, buf, _IOFBF, sizeof buf);
	return f;
}

// Writes v as "%d\n" into the 12 bytes before e; returns where the text begins.
// Digits are made from the end backwards, two at a time from a table of the pairs
// 00..99, which halves the divisions; the magnitude is taken in unsigned arithmetic
// so that -2^31 needs no special case.
struct pairtable {
	char c[200];
	constexpr pairtable() : c()
	{
		for (int k = 0; k < 100; k++) {
			c[2 * k] = char('0' + k / 10);
			c[2 * k + 1] = char('0' + k % 10);
		}
	}
};
constexpr pairtable pairs;

static char* format(char* e, int32_t v)
{
	char* s = e;
	*--s = '\n';
	uint32_t m = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
	while (m >= 100) {
		uint32_t q = m / 100;
		s -= 2;
		memcpy(s, pairs.c + 2 * (m - q * 100), 2);
		m = q;
	}
	if (m >= 10) {
		s -= 2;
		memcpy(s, pairs.c + 2 * m, 2);
	} else {
		*--s = char('0' + m);
	}
	if (v < 0)
		*--s = '-';
	return s;
}

static void put(FILE* f, const char* name, const char* s, size_t k)
{
	if (fwrite(s, 1, k, f) != k)
		fail("error writing %s", name);
}

void writenums(FILE* f, const char* name, const int32_t* v, int32_t count)
{
	// The lines are gathered here and handed to the stream a few thousand at a
	// time: a call into the stream for each value costs more than making its text.
	char buf[1 << 15];
	char* e = buf;
	for (int32_t k = 0; k < count; k++) {
		if (e > buf + sizeof buf - 12) {
			put(f, name, buf, size_t(e - buf));
			e = buf;
		}
		char t[12];
		char* s = format(t + sizeof t, v[k]);
		size_t len = size_t(t + sizeof t - s);
		memcpy(e, s, len);
		e += len;
	}
	put(f, name, buf, size_t(e - buf));
}

void finish(FILE* f, const char* name)
{
	errno = 0;
	if (fflush(f) != 0 || ferror(f))
		failc(errno != 0 ? errno : EIO, "error writing %s", name);
}
