// The list of the sort core's partition kernels, for the choice at the first call
// and for the tests, fuzz target and benchmarks that run each one directly. The
// programs never see this header: they call partition and quicksort, which run the
// kernel chosen for the processor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "leaves.h"

#include "cpu/cpu.h"

// What a partition kernel brings: the same contract as partition, and the same
// table and split point as the plain loop, by the vector instructions of one kind
// of processor.
struct kernelcode {
	int32_t (*partition)(int32_t l, int32_t r);
	// Sorts a group of groupsize leaves of leafmin slots or more side by side
	// (leaves.h), or none: the plain loop sorts every leaf.
	void (*sortgroup)(const leafrange* group);
	// Whether the slots l..r, at least ascendingmin of them, are in ascending order,
	// each value at most the next, by the kernel's own vectors: quicksort then leaves
	// the range as it stands (sort.cpp says why that is the plain loop's table).
	bool (*ascending)(int32_t l, int32_t r);
};

// The shortest range that quicksort looks at whole before it splits it (sort.cpp):
// shorter ones are looked at as leaves alone, since on random values a look costs
// more there than the few ranges in order give back (doc/tuning.md).
constexpr int32_t ascendingmin = 128;

// A partition kernel: the sort core's form (cpu/cpu.h) of kernelcode, by a pointer
// to the one that the kernel's own file defines (core/kernels/). So the list is
// fixed at link time, nothing set up before main, while the kernel's functions stay
// local to its file (static), where the compiler shapes them as it did when all
// the kernels shared one file.
using kernel = form<const kernelcode*>;

// Every kernel built in, best first, the last one, in plain C++, on every
// processor: the list in kernels.cpp. partition runs the first one whose runs()
// holds.
extern const kernel kernels[];
extern const size_t nkernels;

// The partition function that partition and quicksort call. It starts as a stub
// that sets it to the first kernel of the list that this processor runs, on the
// first call; the tests and benchmarks set it themselves, by usekernel.
extern int32_t (*chosenpartition)(int32_t l, int32_t r);
// The sortgroup of the kernel chosen, set with it; none (the plain loop) until then.
extern void (*chosensortgroup)(const leafrange* group);
// The ascending test of the kernel chosen, set with it; none until then, when
// quicksort chooses before it looks.
extern bool (*chosenascending)(int32_t l, int32_t r);

// Makes partition and quicksort run the kernel k, all its code: for the tests, the
// fuzz target and the benchmarks.
void usekernel(const kernel& k);
