// Writing number lists to text streams, "%d\n" a value.

#include "numtext.h"

#include "files/files.h"
#include "lines.h"

#include <cerrno>

static void put(FILE* f, const char* name, const char* s, size_t k)
{
	errno = 0;
	if (fwrite(s, 1, k, f) != k)
		writefailed(name);
}

// Writes the k values from v on, at most writebatch. The lines are made from the
// last value back to the first, ending at the same place in the shared buffer, and
// go to the stream in one call: a call into the stream for each value, or a copy of
// each line into place, costs more than making its text. The lines are made by the
// form chosen for the processor (writegroups.cpp).
static void putbatch(FILE* f, const char* name, const int32_t* v, int32_t k)
{
	char* const end = textbuf + textpad + size_t(writebatch) * linemax;
	char* s = chosenlines(end, v, k);
	put(f, name, s, size_t(end - s));
}

void writenums(FILE* f, const char* name, const int32_t* v, int32_t count)
{
	eachbatch(count, [&](int32_t i, int32_t k) { putbatch(f, name, v + i, k); });
}

void writedrawn(FILE* f, const char* name, int32_t count, void (*draw)(int32_t* v, int32_t k))
{
	static int32_t v[writebatch];
	eachbatch(count, [&](int32_t, int32_t k) {
		draw(v, k);
		putbatch(f, name, v, k);
	});
}
