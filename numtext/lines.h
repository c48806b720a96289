// Inside the number text module: the forms of the writer's line making and the
// choice among them (writegroups.cpp), which writenums and writedrawn (write.cpp) call
// for each batch. The tests run each form on every 32-bit value, and the benchmark
// measures each.
#pragma once

#include "textbuf.h"

#include "cpu/cpu.h"

#include <cstddef>
#include <cstdint>

// Makes the lines "%d\n" of the k values from v on, the last ending at end and each
// ending where the next begins, and returns where the first begins. Up to 14 bytes
// before that are overwritten (textpad); nothing at or after end.
using makelines = char* (*)(char* end, const int32_t* v, int32_t k);

// Every form of the line making built in (cpu.h), best first, all making the same
// bytes: on x86-64 the group forms, AVX2 (16 values at once) and SSE2 (every x86-64
// processor, 8 at once); last, on every processor, the portable one. The writer
// runs the first one whose runs() holds.
extern const form<makelines> lineforms[];
extern const size_t nlineforms;

// The form that the writer calls. It starts as a stub that sets it to the first form
// of the list that this processor runs, at the first call.
extern makelines chosenlines;

// The portable form, value by value, and the reference of the others
// (portablelines.cpp): the group forms make with it the first values of a batch that
// fill no group of theirs.
char* portablelines(char* end, const int32_t* v, int32_t k);
