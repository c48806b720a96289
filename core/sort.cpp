#include "sort.h"

#include "cpu.h"
#include "kernels.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The vector kernels of x86-64, SSE2 (every such processor) and AVX2, are built
// there only; every processor has the portable kernel.
#if defined(__x86_64__)
#include <immintrin.h>
#endif

static void exchange(int32_t i, int32_t j)
{
	int32_t t = d[i];
	d[i] = d[j];
	d[j] = t;
}

// The pivot value of l..r: the value of its middle slot, (l + r) / 2.
static int32_t pivot(int32_t l, int32_t r)
{
	return d[(l + r) / 2];
}

// Hoare's scheme: the pivot is a copy of the middle slot's value taken at the start,
// both scans stop on values equal to it, and they go on from where they stopped
// after each exchange. The scans cannot leave l..r: the first pass stops at the
// middle slot at the latest, and every exchange leaves a stopper behind each index.
//
// This is the plain loop, the twin of the kernels below: all leave the same table
// and return the same split point for every range. It serves the shortest ranges.
static int32_t plainloop(int32_t l, int32_t r)
{
	assert(l <= r);
	int32_t p = pivot(l, r);
	int32_t i = l - 1;
	int32_t j = r + 1;

	for (;;) {
		do
			i++;
		while (d[i] < p);
		do
			j--;
		while (d[j] > p);
		if (i >= j)
			return j;
		exchange(i, j);
	}
}

// The plain loop on the two slots l and l + 1, in closed form. It is still Hoare's
// partition of those two slots, with the same exchange and split: the pivot is d[l],
// so the left scan stops at l at once; the right scan stops at l + 1 exactly when
// d[l + 1] <= d[l], and the two are exchanged, after which both scans stop at once
// and meet at l; otherwise it passes l + 1 and stops at l. Either way the split is l.
static int32_t twoslots(int32_t l)
{
	int32_t a = d[l], b = d[l + 1];
	d[l] = b <= a ? b : a;
	d[l + 1] = b <= a ? a : b;
	return l;
}

// The split of a range for the plain loop: two slots in closed form, more by the loop.
static int32_t plainsplit(int32_t l, int32_t r)
{
	return r - l == 1 ? twoslots(l) : plainloop(l, r);
}

// Slots per block. Offsets within a short range fit a byte; of 32, 64 and 128, 64
// came within a few percent of the best on random, sorted and few distinct values.
const int32_t block = 64;
// A short range, or what the blocks leave, has fewer than 2 * block slots, and its
// offsets are listed in bytes.
static_assert(2 * block <= 256, "the offsets of a range left to the lists must fit a byte");

// Slots per step once a block has passed whole: four blocks, enough loads in flight
// to keep the scan at the cache's bandwidth (3 to 9 % faster than block by block on
// the adversarial arrangements; eight blocks, or prefetching, gave nothing more).
const int32_t wide = 4 * block;
static_assert(block % 32 == 0 && wide % 32 == 0, "the no-stop test takes multiples of 32 slots");

// Ranges up to this length take the plain loop: on so few slots its branches are
// cheaper than listing the stops (the fastest of 0, 4, 8, 16 and 32 over random,
// sorted and few distinct values), and than masks of them: against 8, 6 (masks
// from 7 slots) made sorted values 1.2 times as slow, 10 and 12 (the plain loop up
// to them) random ones 1.07 and 1.1 times.
const int32_t plainmax = 8;

// Ranges of plainmax + 1 up to this length, and what the blocks leave of at most
// this length, are finished from two 64-bit masks of their stops, the rest from
// lists: 48 instead of 64 made 16 distinct values 4 % slower and sorted ones 8 %.
const int32_t maskmax = 64;
static_assert(maskmax <= 64, "a range finished from masks has a bit for each slot in 64");

// Whether l..r is a range for the plain loop: at most plainmax slots.
static bool plainrange(int32_t l, int32_t r)
{
	return r - l < plainmax;
}

// The set bit positions of each 8-bit mask, one per byte, in the order of the bits,
// and how many there are: the offsets that a vector of eight slots adds to a list of
// stops; and the mask with its eight bits in the opposite order, for a mask of the
// right scan's stops counted from the right. Vectors of four use the first 16
// entries.
struct bittable {
	uint8_t offs[256][8];
	uint8_t count[256];
	uint8_t reversed[256];
	constexpr bittable() : offs(), count(), reversed()
	{
		for (int m = 0; m < 256; m++)
			for (int b = 0; b < 8; b++)
				if (m >> b & 1) {
					offs[m][count[m]++] = uint8_t(b);
					reversed[m] = uint8_t(reversed[m] | 1 << (7 - b));
				}
	}
};
constexpr bittable bitoffsets;

// The two scans of Hoare's loop: the left one passes values < p and stops at the
// rest, the right one passes values > p.
enum scan { leftscan, rightscan };

// The position of the lowest set bit of m, which is not 0.
static inline int32_t lowest(uint64_t m)
{
	return int32_t(__builtin_ctzll(m));
}

// Each kernel gives partition-inl.h its vector primitives (see the list there),
// which then makes its block partition, blockpartition, from them.

// The portable kernel, in plain C++ for every processor: vectors of eight slots
// that the compiler keeps in registers of its own choice.
namespace portable {

const int32_t lanes = 8;

struct vec {
	int32_t v[lanes];
};

static inline vec loadvec(const int32_t* s)
{
	vec x;
	memcpy(x.v, s, sizeof x.v);
	return x;
}

static inline vec broadcast(int32_t p)
{
	vec x;
	for (int32_t i = 0; i < lanes; i++)
		x.v[i] = p;
	return x;
}

static inline unsigned passmask(vec v, vec pv, scan sc)
{
	unsigned m = 0;
	for (int32_t i = 0; i < lanes; i++)
		m |= unsigned(sc == leftscan ? v.v[i] < pv.v[i] : v.v[i] > pv.v[i]) << i;
	return m;
}

// Whether the scan sc passes every value of the len slots from s on, a multiple of
// lanes: all below p for the left scan, all above it for the right. One chain of
// and-ed compares a lane, which the optimiser keeps in vector registers, the lanes
// and-ed into one at the end. (One reduction over all the slots, left to the
// optimiser to split, sorted the full table with each range's pivot its largest
// value in 665 ms against 447, and with it the smallest in 608 against 600; the
// sanitizer build runs the chains 2.3 times as slowly, 16 s against 7 s for one of
// those tables.)
template <scan sc>
static inline bool allpass(const int32_t* s, int32_t len, int32_t p)
{
	int32_t a[lanes];
	for (int32_t i = 0; i < lanes; i++)
		a[i] = -1;
	for (int32_t k = 0; k < len; k += lanes)
		for (int32_t i = 0; i < lanes; i++)
			a[i] &= -int32_t(sc == leftscan ? s[k + i] < p : s[k + i] > p);
	int32_t all = a[0];
	for (int32_t i = 1; i < lanes; i++)
		all &= a[i];
	return all != 0;
}

// No slot stops a scan exactly when it passes every value.
static bool nostop(const int32_t* s, int32_t len, int32_t p, scan sc)
{
	assert(len % 32 == 0);
	return sc == leftscan ? allpass<leftscan>(s, len, p) : allpass<rightscan>(s, len, p);
}

#include "partition-inl.h"

}  // namespace portable

#if defined(__x86_64__)

namespace sse2 {

const int32_t lanes = 4;
using vec = __m128i;

static inline vec loadvec(const int32_t* s) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)); }
static inline vec broadcast(int32_t p) { return _mm_set1_epi32(p); }

static inline __m128i passes(__m128i v, __m128i pv, scan sc)
{
	return sc == leftscan ? _mm_cmplt_epi32(v, pv) : _mm_cmpgt_epi32(v, pv);
}

static inline unsigned passmask(vec v, vec pv, scan sc)
{
	return unsigned(_mm_movemask_ps(_mm_castsi128_ps(passes(v, pv, sc))));
}

// SSE2 has no 32-bit max or min: the compares are and-ed, four chains of them.
static bool nostop(const int32_t* s, int32_t len, int32_t p, scan sc)
{
	assert(len % 32 == 0);
	const __m128i* v = reinterpret_cast<const __m128i*>(s);
	__m128i pv = _mm_set1_epi32(p);
	__m128i a0 = passes(_mm_loadu_si128(v), pv, sc);
	__m128i a1 = passes(_mm_loadu_si128(v + 1), pv, sc);
	__m128i a2 = passes(_mm_loadu_si128(v + 2), pv, sc);
	__m128i a3 = passes(_mm_loadu_si128(v + 3), pv, sc);
	for (int32_t k = 4; k < len / 4; k += 4) {
		a0 = _mm_and_si128(a0, passes(_mm_loadu_si128(v + k), pv, sc));
		a1 = _mm_and_si128(a1, passes(_mm_loadu_si128(v + k + 1), pv, sc));
		a2 = _mm_and_si128(a2, passes(_mm_loadu_si128(v + k + 2), pv, sc));
		a3 = _mm_and_si128(a3, passes(_mm_loadu_si128(v + k + 3), pv, sc));
	}
	__m128i all = _mm_and_si128(_mm_and_si128(a0, a1), _mm_and_si128(a2, a3));
	return _mm_movemask_epi8(all) == 0xffff;
}

#include "partition-inl.h"

}  // namespace sse2

AVX2_BEGIN
namespace avx2 {

const int32_t lanes = 8;
using vec = __m256i;

static inline vec loadvec(const int32_t* s) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)); }
static inline vec broadcast(int32_t p) { return _mm256_set1_epi32(p); }

static inline __m256i passes(__m256i v, __m256i pv, scan sc)
{
	return sc == leftscan ? _mm256_cmpgt_epi32(pv, v) : _mm256_cmpgt_epi32(v, pv);
}

static inline unsigned passmask(vec v, vec pv, scan sc)
{
	return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(passes(v, pv, sc))));
}

// No slot stops the left scan exactly when the largest value is below p, and none
// stops the right scan when the smallest is above it: a tree of max or min over
// the loads, then one compare and one test of its mask.
static inline __m256i fold(__m256i a, __m256i b, scan sc)
{
	return sc == leftscan ? _mm256_max_epi32(a, b) : _mm256_min_epi32(a, b);
}

static bool nostop(const int32_t* s, int32_t len, int32_t p, scan sc)
{
	assert(len % 32 == 0);
	const __m256i* v = reinterpret_cast<const __m256i*>(s);
	__m256i a0 = _mm256_loadu_si256(v);
	__m256i a1 = _mm256_loadu_si256(v + 1);
	__m256i a2 = _mm256_loadu_si256(v + 2);
	__m256i a3 = _mm256_loadu_si256(v + 3);
	for (int32_t k = 4; k < len / 8; k += 4) {
		a0 = fold(a0, _mm256_loadu_si256(v + k), sc);
		a1 = fold(a1, _mm256_loadu_si256(v + k + 1), sc);
		a2 = fold(a2, _mm256_loadu_si256(v + k + 2), sc);
		a3 = fold(a3, _mm256_loadu_si256(v + k + 3), sc);
	}
	__m256i all = fold(fold(a0, a1, sc), fold(a2, a3, sc), sc);
	return _mm256_movemask_epi8(passes(all, _mm256_set1_epi32(p), sc)) == -1;
}

#include "partition-inl.h"

}  // namespace avx2
AVX2_END

#endif

const kernel kernels[] = {
#if defined(__x86_64__)
	{"avx2", hasavx2, avx2::blockpartition},
	{"sse2", everywhere, sse2::blockpartition},
#endif
	{"portable", everywhere, portable::blockpartition},
};
const size_t nkernels = sizeof kernels / sizeof kernels[0];

// The choice is made once, at the first call, so that it holds whatever the order
// in which the program's static objects are set up. The portable kernel, last,
// runs everywhere.
static int32_t choose(int32_t l, int32_t r)
{
	size_t k = 0;
	while (!kernels[k].runs())
		k++;
	chosenkernel = kernels[k].partition;
	return chosenkernel(l, r);
}

int32_t (*chosenkernel)(int32_t l, int32_t r) = choose;

int32_t partition(int32_t l, int32_t r)
{
	return chosenkernel(l, r);
}

// The recursion of quicksort over ranges of at most plainmax slots, which every
// kernel splits with the plain loop: it stays in this small function, with no call
// through chosenkernel and no frame of the block partition for each of the many
// short ranges (some 10 % on random values). A part of one slot is sorted and one of
// two is split in closed form without a call, which would cost more here than
// either (some 5 % on sorted values).
static void plainsort(int32_t l, int32_t r);

static inline void plainpart(int32_t l, int32_t r)
{
	if (r - l == 1)
		twoslots(l);
	else if (r - l > 1)
		plainsort(l, r);
}

static void plainsort(int32_t l, int32_t r)
{
	while (r - l > 1) {
		int32_t p = plainloop(l, r);
		if (p - l < r - p) {
			plainpart(l, p);
			l = p + 1;
		} else {
			plainpart(p + 1, r);
			r = p;
		}
	}
	if (r - l == 1)
		twoslots(l);
}

// A part that partition leaves: one of at most plainmax slots goes to plainsort
// without a call of quicksort first.
static inline void sortpart(int32_t l, int32_t r)
{
	if (plainrange(l, r))
		plainpart(l, r);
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
		if (plainrange(l, r)) {
			plainsort(l, r);
			return;
		}
		int32_t p = partition(l, r);
		if (p - l < r - p) {
			sortpart(l, p);
			l = p + 1;
		} else {
			sortpart(p + 1, r);
			r = p;
		}
	}
}
