// orderdisk's own phases (marks.cpp says how they are timed): the load, with the
// reads of the data file summed apart from the parse, the sort and the writer.

#include "marks.h"

#include <cstddef>
#include <cstdio>

extern "C" {
int __real__Z8readfileiPii(int fd, int32_t* v, int32_t count);
long __real__Z7sysreadiPvm(int fd, void* buf, size_t len);
void __real__Z9quicksortii(int32_t l, int32_t r);
void __real__Z9writenumsP8_IO_FILEPKcPKii(FILE* f, const char* name, const int32_t* v, int32_t count);

int __wrap__Z8readfileiPii(int fd, int32_t* v, int32_t count)
{
	int e = __real__Z8readfileiPii(fd, v, count);
	m.loaded = now();
	return e;
}

long __wrap__Z7sysreadiPvm(int fd, void* buf, size_t len)
{
	inside t(&m.read);
	return __real__Z7sysreadiPvm(fd, buf, len);
}

void __wrap__Z9quicksortii(int32_t l, int32_t r)
{
	__real__Z9quicksortii(l, r);
	m.sorted = now();
}

void __wrap__Z9writenumsP8_IO_FILEPKcPKii(FILE* f, const char* name, const int32_t* v, int32_t count)
{
	__real__Z9writenumsP8_IO_FILEPKcPKii(f, name, v, count);
	m.formatted = now();
}
}
