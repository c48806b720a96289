// numgen's own phases (marks.cpp says how they are timed): the writer, with the
// draws of the values summed apart from the text made.

#include "marks.h"

#include <cstdio>

extern "C" {
void __real__Z10writedrawnP8_IO_FILEPKciPFvPiiE(FILE* f, const char* name, int32_t count,
                                                void (*draw)(int32_t* v, int32_t k));
void __real__Z8drawrandPii(int32_t* v, int32_t k);

void __wrap__Z10writedrawnP8_IO_FILEPKciPFvPiiE(FILE* f, const char* name, int32_t count,
                                                void (*draw)(int32_t* v, int32_t k))
{
	__real__Z10writedrawnP8_IO_FILEPKciPFvPiiE(f, name, count, draw);
	m.formatted = now();
}

void __wrap__Z8drawrandPii(int32_t* v, int32_t k)
{
	inside t(&m.draw);
	__real__Z8drawrandPii(v, k);
}
}
