// quicksort's recursion over the chosen kernel, with the in-order finish: a range
// found ascending is left as it stands, unsplit. That is exactly the table the plain
// loop's recursion leaves, which splits it all the way down:
//
// 1. Let l..r be ascending, each value at most the next, and p = d[m] its pivot, the
//    value of the middle slot m = (l + r) / 2.
// 2. The left scan stops at the first slot i with d[i] >= p, at m at the latest; every
//    slot from i to m holds a value >= p and, ascending up to m, <= p: all equal p.
//    Likewise the right scan stops at the last slot j with d[j] <= p, at m at the
//    earliest, and every slot from m to j holds p.
// 3. So while i < j the exchange of d[i] and d[j] exchanges p with p, and the scans
//    stop again at i + 1 and j - 1 (both still in i..j, all p) until they meet or
//    cross. No exchange changes a value: the table after the split is the table
//    before it, whatever split point it returns.
// 4. Both parts, l..j and j + 1..r, are then runs of the ascending range, ascending
//    themselves; so are the parts of each of their splits, by 1 to 3 again, down to
//    the leaves, where the table's moves and the closed form of two slots are the
//    plain loop's own (leaves.h, loop.h) and change nothing either.
// 5. Every split of the range on the way down thus leaves its slots as they were, and
//    none touches a slot outside it: the plain loop's recursion leaves l..r exactly
//    as it found it, and skipping that recursion changes no slot. The slots outside
//    it are the other ranges', which the rest of the recursion sorts alike either way.
//
// A look is exact, never a guess: a range is left only when every pair of it has
// been compared. Where it looks is chosen for its cost on ranges that are not in
// order (doc/tuning.md).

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
// chooses its recursion. The pointers are defined here, beside the calls through
// them that quicksort makes, so that the compiler reaches them directly.
void usekernel(const kernel& k)
{
	chosensortgroup = k.code->sortgroup;
	chosenascending = k.code->ascending;
	chosenpartition = k.code->partition;
}

static int32_t choose(int32_t l, int32_t r)
{
	usekernel(firstthatruns(kernels, nkernels));
	return chosenpartition(l, r);
}

int32_t (*chosenpartition)(int32_t l, int32_t r) = choose;
void (*chosensortgroup)(const leafrange* group) = nullptr;
bool (*chosenascending)(int32_t l, int32_t r) = nullptr;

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
//
// A range of ascendingmin slots or more is first looked at whole by the kernel's
// ascending test, and left as it stands if it is in order (the head of this file):
// the range given, and the longer part after a split whose shorter part holds at
// least a ninth of the range. Past a split more lopsided than that the longer part
// is nearly the range just looked at, and not in order either: on organ pipes,
// which the middle pivot splits one or two slots at a time, a look at every part
// cost the sort 1.16 times the time (doc/tuning.md). A pair at each end first, here,
// so that most ranges not in order take no call.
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
	bool look = true;
	while (l < r) {
		if (isleaf(l, r)) {
			leaf(l, r);
			return;
		}
		if (r - l < ascendingmin - 1) {
			splitrange<partition, sortshorter<leaf, shortleaf>>(l, r);
			continue;
		}
		if (look && d[l] <= d[l + 1] && d[r - 1] <= d[r] && chosenascending(l, r))
			return;
		int64_t n = int64_t(r) - l + 1;
		splitrange<partition, sortshorter<leaf, shortleaf>>(l, r);
		look = 8 * n >= 9 * (int64_t(r) - l + 1);
	}
}

// Leaves in order are left as they stand (the head of this file), by a look at
// the shorter part of a range only; the longer is looked at only where its sibling
// was found in order, as a rule its fellow: the two halves of a range in order are
// in order, and those of one that is not are mostly not. The look is two compares
// of four pairs, the first five slots and the last five, which cover every pair of
// a leaf of leafmin to leafmax slots. On sorted values it takes the sort to half
// the time (doc/tuning.md).
static_assert(leafmin >= 5 && leafmax <= 8, "a leaf's first and last five slots overlap or meet");

// Whether the last leaf looked at began in order, its first five slots.
static bool lastinorder;

// Whether the five slots from s on are in order: four pairs in one compare, or
// elsewhere in four without a branch and one branch on them all, which random
// values then predict.
static inline bool fiveinorder(const int32_t* s)
{
#if defined(__x86_64__)
	__m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
	__m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 1));
	return _mm_movemask_epi8(_mm_cmpgt_epi32(a, b)) == 0;
#else
	return ((s[0] > s[1]) | (s[1] > s[2]) | (s[2] > s[3]) | (s[3] > s[4])) == 0;
#endif
}

// Whether the leaf l..r, leafmin slots or more, is in order, its first five slots
// known to be.
static inline bool restinorder(int32_t r)
{
	return fiveinorder(d + r - 4);
}

// The leaves where no table is: the longer part of a range, left if its sibling
// and it are in order, and the shorter part, looked at.
static inline void plainleaf(int32_t l, int32_t r)
{
	if (lastinorder && r - l >= leafmin - 1 && fiveinorder(d + l) && restinorder(r))
		return;
	leafsort(l, r);
}

__attribute__((noinline)) static void lookedplainleaf(int32_t l, int32_t r)
{
	lastinorder = fiveinorder(d + l);
	if (lastinorder && restinorder(r))
		return;
	leafsort(l, r);
}

// The leaves by the chosen kernel's table, where it has one (leaves.h): a leaf of
// leafmin slots or more goes to the table unless it looks in order, when the plain
// loop's branches are all predicted and it is the faster. Either way makes the
// same splits. The longer part goes the way of the last leaf looked at.
static bool tabled;

// Leaves wait until groupsize of them can go to the table at once: the first
// npending of pending. Nothing else touches their slots, and quicksort sorts them
// before it returns.
static leafrange pending[groupsize];
static int32_t npending;

// A leaf the way of the last one looked at: to the plain loop, or to wait for the
// table. Only on the plain loop's way is it looked at: on random values the table
// takes nearly every leaf, and their path is not lengthened by the look.
static inline void tableleaf(int32_t l, int32_t r)
{
	if (r - l < leafmin - 1 || !tabled) {
		plainleaf(l, r);
		return;
	}
	pending[npending++] = {l, r};
	if (npending == groupsize) {
		chosensortgroup(pending);
		npending = 0;
	}
}

// A leaf looked at, then left or taken the way the look says; kept out of the
// loop of quicksort.
__attribute__((noinline)) static void lookedleaf(int32_t l, int32_t r)
{
	lastinorder = fiveinorder(d + l);
	if (lastinorder && restinorder(r))
		return;
	tabled = !lastinorder;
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
		usekernel(firstthatruns(kernels, nkernels));
	lastinorder = false;
	if (!chosensortgroup) {
		sortrange<plainleaf, lookedplainleaf>(l, r);
		return;
	}
	tabled = false;
	sortrange<tableleaf, lookedleaf>(l, r);
	sortpending();
}
