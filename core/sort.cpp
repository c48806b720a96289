#include "sort.h"

#include "cpu/cpu.h"
#include "kernels.h"
#include "leaves.h"
#include "loop.h"

#include <cstdint>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

// The kernel is chosen once, at the first call, by the stub of cpu.h, from the
// list of kernels.h. The pointer is defined here, beside the one call through it
// that quicksort makes, so that the compiler reaches it directly.
static int32_t choose(int32_t l, int32_t r)
{
	const kernel& k = firstthatruns(kernels, nkernels);
	chosensortgroup = k.code->sortgroup;
	chosenkernel = k.code->partition;
	return chosenkernel(l, r);
}

int32_t (*chosenkernel)(int32_t l, int32_t r) = choose;
void (*chosensortgroup)(const leafrange* group) = nullptr;

int32_t partition(int32_t l, int32_t r)
{
	return chosenkernel(l, r);
}

// The recursion of quicksort over leaves by the plain loop: it stays in this small
// function, with no call through chosenkernel and no frame of the block partition
// for each of the many short ranges. A part of one slot is sorted and one of two is
// split in closed form without a call, which would cost more here than either
// (doc/tuning.md).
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

#if defined(__x86_64__)
// A leaf of leafmin slots or more goes to the chosen kernel's table, where it has
// one (leaves.h), unless it looks in order: the plain loop's branches are then all
// predicted, and it is the faster. Either way makes the same splits.
//
// Only the shorter part of a range is looked at; the longer goes the way of the
// last one looked at, its sibling as a rule: the two halves of a range in order are
// in order, and those of one that is not are mostly not. A look costs the sort of
// sorted values 1 % (doc/tuning.md).
static bool tabled;

// Leaves wait until groupsize of them can go to the table at once. Nothing else
// touches their slots, and quicksort sorts them before it returns.
static leafrange pending[groupsize];
static int32_t held;

// Whether the leaf from l on looks in order: its first five slots, in one compare
// of four pairs.
static inline bool looksinorder(int32_t l)
{
	__m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + l));
	__m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + l + 1));
	return _mm_movemask_epi8(_mm_cmpgt_epi32(a, b)) == 0;
}

template <bool look>
static inline void leaf(int32_t l, int32_t r)
{
	if (look)
		tabled = chosensortgroup && !looksinorder(l);
	if (r - l < leafmin - 1 || !tabled) {
		leafsort(l, r);
		return;
	}
	pending[held++] = {l, r};
	if (held == groupsize) {
		chosensortgroup(pending);
		held = 0;
	}
}

// The leaves held, if any are, sorted: the first given again in the places of
// those that never came.
static void finishheld()
{
	if (held == 0)
		return;
	for (int32_t i = held; i < groupsize; i++)
		pending[i] = pending[0];
	chosensortgroup(pending);
	held = 0;
}
#else
template <bool look>
static inline void leaf(int32_t l, int32_t r)
{
	leafsort(l, r);
}
#endif

// A leaf looked at, kept out of the loop of quicksort.
__attribute__((noinline)) static void lookedleaf(int32_t l, int32_t r)
{
	leaf<true>(l, r);
}

static void sortrange(int32_t l, int32_t r);

// The shorter part that partition leaves, sorted: a leaf goes to its leaf sort
// without a call of sortrange first.
static inline void sortshorter(int32_t l, int32_t r)
{
	if (!isleaf(l, r))
		sortrange(l, r);
	else if (r - l == 1)
		twoslots(l);
	else if (r - l >= leafmin - 1)
		lookedleaf(l, r);
	else if (r - l > 1)
		leafsort(l, r);
}

// quicksort's recursion. Every range is split by partition, but only the shorter part is sorted by a
// recursive call; the loop goes on with the longer one. The depth of recursion thus
// stays below log2 of the length, even for arrangements that defeat the middle-slot
// pivot and split off one slot at a time. The final table is the same whichever part
// is finished first.
static void sortrange(int32_t l, int32_t r)
{
	while (l < r) {
		if (isleaf(l, r)) {
			leaf<false>(l, r);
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

void quicksort(int32_t l, int32_t r)
{
#if defined(__x86_64__)
	tabled = false;
#endif
	sortrange(l, r);
#if defined(__x86_64__)
	finishheld();
#endif
}
