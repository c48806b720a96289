#include "sort.h"

#include "cpu/cpu.h"
#include "kernels.h"
#include "loop.h"

#include <cstdint>

// The kernel is chosen once, at the first call, by the stub of cpu.h, from the
// list in kernels.cpp. The pointer is defined here, beside the one call through it
// that quicksort makes, so that the compiler reaches it directly.
static int32_t choose(int32_t l, int32_t r)
{
	chosenkernel = firstrun(kernels, nkernels).partition;
	return chosenkernel(l, r);
}

int32_t (*chosenkernel)(int32_t l, int32_t r) = choose;

int32_t partition(int32_t l, int32_t r)
{
	return chosenkernel(l, r);
}

// The recursion of quicksort over leaves, which every kernel splits with the plain
// loop: it stays in this small function, with no call through chosenkernel and no
// frame of the block partition for each of the many short ranges. A part of one
// slot is sorted and one of two is split in closed form without a call, which
// would cost more here than either (doc/tuning.md).
static void leafsort(int32_t l, int32_t r);

// The shorter part that leafsort leaves, sorted: one or two slots here, more by a
// call of leafsort.
static inline void leafsortshorter(int32_t l, int32_t r)
{
	if (r - l == 1)
		twoslots(l);
	else if (r - l > 1)
		leafsort(l, r);
}

static void leafsort(int32_t l, int32_t r)
{
	while (r - l > 1) {
		int32_t p = scalarpartition(l, r);
		if (p - l < r - p) {
			leafsortshorter(l, p);
			l = p + 1;
		} else {
			leafsortshorter(p + 1, r);
			r = p;
		}
	}
	if (r - l == 1)
		twoslots(l);
}

// The shorter part that partition leaves, sorted: a leaf goes to leafsort without
// a call of quicksort first.
static inline void sortshorter(int32_t l, int32_t r)
{
	if (isleaf(l, r))
		leafsortshorter(l, r);
	else
		quicksort(l, r);
}

// Every range is split by partition, but only the shorter part is sorted by a
// recursive call; the loop goes on with the longer one. The depth of recursion thus
// stays below log2 of the length, even for arrangements that defeat the middle-slot
// pivot and split off one slot at a time. The final table is the same whichever part
// is finished first.
void quicksort(int32_t l, int32_t r)
{
	while (l < r) {
		if (isleaf(l, r)) {
			leafsort(l, r);
			return;
		}
		int32_t p = partition(l, r);
		if (p - l < r - p) {
			sortshorter(l, p);
			l = p + 1;
		} else {
			sortshorter(p + 1, r);
			r = p;
		}
	}
}
