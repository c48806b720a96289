#include "sort.h"

#include "cpu/cpu.h"
#include "kernels.h"
#include "leaves.h"
#include "loop.h"

#include <cstdint>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

// The kernel is chosen once, at the first call of partition or quicksort, from the
// list of kernels.h: partition's by the stub of cpu.h, quicksort's before it
// chooses its recursion. The pointer is defined here, beside the one call through
// it that quicksort makes, so that the compiler reaches it directly.
static void choosekernel()
{
	const kernel& k = firstthatruns(kernels, nkernels);
	chosensortgroup = k.code->sortgroup;
	chosenpartition = k.code->partition;
}

static int32_t choose(int32_t l, int32_t r)
{
	choosekernel();
	return chosenpartition(l, r);
}

int32_t (*chosenpartition)(int32_t l, int32_t r) = choose;
void (*chosensortgroup)(const leafrange* group) = nullptr;

int32_t partition(int32_t l, int32_t r)
{
	return chosenpartition(l, r);
}

// quicksort's scheme, for the recursion over leaves and for the one over the
// ranges above them: l..r is split by split, the shorter part is sorted by a call
// of shorter, and l..r becomes the longer part, which the caller's loop goes on
// with. The depth of recursion thus stays below log2 of the length, even for
// arrangements that defeat the middle-slot pivot and split off one slot at a time.
// The final table is the same whichever part is finished first.
template <int32_t (*split)(int32_t l, int32_t r), void (*shorter)(int32_t l, int32_t r)>
static inline void splitrange(int32_t& l, int32_t& r)
{
	int32_t p = split(l, r);
	if (p - l < r - p) {
		shorter(l, p);
		l = p + 1;
	} else {
		shorter(p + 1, r);
		r = p;
	}
}

// The recursion of quicksort over leaves by the plain loop: it stays in this small
// function, with no call through chosenpartition and no frame of the block partition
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
	while (r - l > 1)
		splitrange<scalarpartition, leafsortshorter>(l, r);
	if (r - l == 1)
		twoslots(l);
}

// The ranges above the leaves, split by partition. Each leaf goes to leaf, the
// shorter part that a split leaves, when it is a leaf of leafmin slots or more, to
// shortleaf; the shorter leaves to leafsort. A leaf goes to its leaf sort without
// a call of sortrange first.
template <void (*leaf)(int32_t l, int32_t r), void (*shortleaf)(int32_t l, int32_t r)>
static void sortrange(int32_t l, int32_t r);

template <void (*leaf)(int32_t l, int32_t r), void (*shortleaf)(int32_t l, int32_t r)>
static inline void sortshorter(int32_t l, int32_t r)
{
	if (!isleaf(l, r))
		sortrange<leaf, shortleaf>(l, r);
	else if (r - l == 1)
		twoslots(l);
	else if (r - l >= leafmin - 1)
		shortleaf(l, r);
	else if (r - l > 1)
		leafsort(l, r);
}

template <void (*leaf)(int32_t l, int32_t r), void (*shortleaf)(int32_t l, int32_t r)>
static void sortrange(int32_t l, int32_t r)
{
	while (l < r) {
		if (isleaf(l, r)) {
			leaf(l, r);
			return;
		}
		splitrange<partition, sortshorter<leaf, shortleaf>>(l, r);
	}
}

// The leaves by the chosen kernel's table, where it has one (leaves.h): a leaf of
// leafmin slots or more goes to the table unless it looks in order, when the plain
// loop's branches are all predicted and it is the faster. Either way makes the
// same splits.
//
// Only the shorter part of a range is looked at; the longer goes the way of the
// last one looked at, its sibling as a rule: the two halves of a range in order are
// in order, and those of one that is not are mostly not. A look costs the sort of
// sorted values 1 % (doc/tuning.md).
static bool tabled;

// Leaves wait until groupsize of them can go to the table at once: the first
// npending of pending. Nothing else touches their slots, and quicksort sorts them
// before it returns.
static leafrange pending[groupsize];
static int32_t npending;

// Whether the leaf from l on looks in order: its first five slots, in one compare
// of four pairs. Only kernels of x86-64 have a table; elsewhere nothing calls this.
static inline bool looksinorder(int32_t l)
{
#if defined(__x86_64__)
	__m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + l));
	__m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + l + 1));
	return _mm_movemask_epi8(_mm_cmpgt_epi32(a, b)) == 0;
#else
	return d[l] <= d[l + 1] && d[l + 1] <= d[l + 2] && d[l + 2] <= d[l + 3] && d[l + 3] <= d[l + 4];
#endif
}

// A leaf the way of the last one looked at: to the plain loop, or to wait for the
// table.
static inline void tableleaf(int32_t l, int32_t r)
{
	if (r - l < leafmin - 1 || !tabled) {
		leafsort(l, r);
		return;
	}
	pending[npending++] = {l, r};
	if (npending == groupsize) {
		chosensortgroup(pending);
		npending = 0;
	}
}

// A leaf looked at, then taken the way the look says; kept out of the loop of
// quicksort.
__attribute__((noinline)) static void lookedleaf(int32_t l, int32_t r)
{
	tabled = !looksinorder(l);
	tableleaf(l, r);
}

// The leaves still waiting, if any are, sorted: the first given again in the places of
// those that never came.
static void sortpending()
{
	if (npending == 0)
		return;
	for (int32_t i = npending; i < groupsize; i++)
		pending[i] = pending[0];
	chosensortgroup(pending);
	npending = 0;
}

// The recursion is chosen here, once a sort: with the table where the chosen kernel
// has one, else every leaf by the plain loop.
void quicksort(int32_t l, int32_t r)
{
	if (chosenpartition == choose)
		choosekernel();
	if (!chosensortgroup) {
		sortrange<leafsort, leafsort>(l, r);
		return;
	}
	tabled = false;
	sortrange<tableleaf, lookedleaf>(l, r);
	sortpending();
}
