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
// shorter ones are looked at as leaves alone, since on random values the look costs
// more there than the few ranges in order give back (doc/tuning.md).
constexpr int32_t ascendingmin = 128;

// A partition kernel: the sort core's form (cpu/cpu.h) of kernelcode.
using kernel = form<kernelcode>;

// Every kernel built in, best first: on x86-64 AVX-512, AVX2, then SSE2 (every x86-64
// processor); last, on every processor, the portable one in plain C++. partition
// runs the first one whose runs() holds.
extern const kernel kernels[];
extern const size_t nkernels;

// The partition function that partition and quicksort call. It starts as a stub
// that sets it to the first kernel of the list that this processor runs, on the
// first call; the tests and benchmarks set it themselves.
extern int32_t (*chosenkernel)(int32_t l, int32_t r);
// The sortgroup of the kernel chosen, set with it; none (the plain loop) until then.
extern void (*chosensortgroup)(const leafrange* group);
// The ascending test of the kernel chosen, set with it; until then a stub that
// chooses, as chosenkernel's does.
extern bool (*chosenascending)(int32_t l, int32_t r);

// Makes quicksort and partition run the kernel k, all of its code: for the tests,
// fuzz target and benchmarks.
void usekernel(const kernel& k);
