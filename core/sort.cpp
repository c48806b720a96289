#include "sort.h"

#include "kernels.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The core is x86-64 code: SSE2 everywhere, AVX2 where the processor has it.
#if !defined(__x86_64__)
#error "the sort core is written for x86-64"
#endif
#include <immintrin.h>

static void exchange(int32_t i, int32_t j)
{
	int32_t t = d[i];
	d[i] = d[j];
	d[j] = t;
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
	int32_t p = d[(l + r) / 2];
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

// Ranges up to this length take the plain loop: on so few slots its branches are
// cheaper than listing the stops (the fastest of 0, 4, 8, 16 and 32 over random,
// sorted and few distinct values).
const int32_t plainmax = 8;

// The set bit positions of each 8-bit mask, one per byte, and how many there are:
// the offsets a group of eight slots adds to a list of stops. Groups of four use
// the first 16 entries.
struct masktable {
	uint64_t offs[256];
	uint8_t count[256];
	constexpr masktable() : offs(), count()
	{
		for (int m = 0; m < 256; m++)
			for (int b = 0; b < 8; b++)
				if (m >> b & 1)
					offs[m] |= uint64_t(b) << (8 * count[m]++);
	}
};
constexpr masktable masks;

// Each kernel provides, for its block partition:
//
// stops(s, p, o, left): the stops of a scan over the block of slots from s on, as
// offsets in ascending order: those of the values >= p (where the left scan stops)
// or <= p (the right scan). Returns how many it wrote; o needs room for block.
// Branches on the values mispredict about every other slot on random values, so the
// offsets are written whatever the value is and the count grows by the comparison's
// result, a group of slots at a time through the mask table.
//
// bothstops(s, len, p, a, b, nb): the stops of both scans over len slots from s on
// (fewer than 2 * block), the left scan's into a and the right's into b, in one
// pass: each load serves both lists (some 7 % on random values against two passes).
// Returns the left scan's count and sets nb to the right's.
//
// nostop(s, len, p, left): whether no slot of the len from s on (a multiple of 32)
// stops the scan: all values < p (left) or > p (right). The loads are folded in
// independent chains, so that the test waits on the cache and not on its own
// arithmetic.

namespace sse2 {

#define KERNEL

static inline __m128i passes(__m128i v, __m128i pv, bool left)
{
	return left ? _mm_cmplt_epi32(v, pv) : _mm_cmpgt_epi32(v, pv);
}

// All four offsets of a group are written and the count says how many hold; with
// n <= k they stay within the first k + 4 bytes of the list, inside its room.
static inline void add4(uint8_t* o, int32_t& n, int32_t k, int m)
{
	uint32_t w = uint32_t(masks.offs[m]) + uint32_t(k) * 0x01010101u;
	memcpy(o + n, &w, 4);
	n += masks.count[m];
}

static int32_t stops(const int32_t* s, int32_t p, uint8_t* o, bool left)
{
	__m128i pv = _mm_set1_epi32(p);
	int32_t n = 0;
	for (int32_t k = 0; k < block; k += 4) {
		__m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
		add4(o, n, k, ~_mm_movemask_ps(_mm_castsi128_ps(passes(v, pv, left))) & 15);
	}
	return n;
}

static int32_t bothstops(const int32_t* s, int32_t len, int32_t p, uint8_t* a, uint8_t* b, int32_t& nb)
{
	__m128i pv = _mm_set1_epi32(p);
	int32_t na = 0, k = 0;
	nb = 0;
	for (; k + 4 <= len; k += 4) {
		__m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
		add4(a, na, k, ~_mm_movemask_ps(_mm_castsi128_ps(passes(v, pv, true))) & 15);
		add4(b, nb, k, ~_mm_movemask_ps(_mm_castsi128_ps(passes(v, pv, false))) & 15);
	}
	for (; k < len; k++) {
		a[na] = b[nb] = uint8_t(k);
		na += s[k] >= p;
		nb += s[k] <= p;
	}
	return na;
}

// SSE2 has no 32-bit max or min: the compares are and-ed, four chains of them.
static bool nostop(const int32_t* s, int32_t len, int32_t p, bool left)
{
	const __m128i* v = reinterpret_cast<const __m128i*>(s);
	__m128i pv = _mm_set1_epi32(p);
	__m128i a0 = passes(_mm_loadu_si128(v), pv, left);
	__m128i a1 = passes(_mm_loadu_si128(v + 1), pv, left);
	__m128i a2 = passes(_mm_loadu_si128(v + 2), pv, left);
	__m128i a3 = passes(_mm_loadu_si128(v + 3), pv, left);
	for (int32_t k = 4; k < len / 4; k += 4) {
		a0 = _mm_and_si128(a0, passes(_mm_loadu_si128(v + k), pv, left));
		a1 = _mm_and_si128(a1, passes(_mm_loadu_si128(v + k + 1), pv, left));
		a2 = _mm_and_si128(a2, passes(_mm_loadu_si128(v + k + 2), pv, left));
		a3 = _mm_and_si128(a3, passes(_mm_loadu_si128(v + k + 3), pv, left));
	}
	__m128i all = _mm_and_si128(_mm_and_si128(a0, a1), _mm_and_si128(a2, a3));
	return _mm_movemask_epi8(all) == 0xffff;
}

#include "blocks.h"
#undef KERNEL

}  // namespace sse2

namespace avx2 {

#define KERNEL __attribute__((target("avx2")))

static KERNEL inline __m256i passes(__m256i v, __m256i pv, bool left)
{
	return left ? _mm256_cmpgt_epi32(pv, v) : _mm256_cmpgt_epi32(v, pv);
}

// As in SSE2's, all eight offsets of a group are written; with n <= k they stay
// within the first k + 8 bytes of the list, and k + 7 < 2 * block fits each byte.
static KERNEL inline void add8(uint8_t* o, int32_t& n, int32_t k, int m)
{
	uint64_t w = masks.offs[m] + uint64_t(k) * 0x0101010101010101u;
	memcpy(o + n, &w, 8);
	n += masks.count[m];
}

static KERNEL inline int mask(__m256i v, __m256i pv, bool left)
{
	return ~_mm256_movemask_ps(_mm256_castsi256_ps(passes(v, pv, left))) & 255;
}

static KERNEL int32_t stops(const int32_t* s, int32_t p, uint8_t* o, bool left)
{
	__m256i pv = _mm256_set1_epi32(p);
	int32_t n = 0;
	for (int32_t k = 0; k < block; k += 8)
		add8(o, n, k, mask(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + k)), pv, left));
	return n;
}

static KERNEL int32_t bothstops(const int32_t* s, int32_t len, int32_t p, uint8_t* a, uint8_t* b, int32_t& nb)
{
	__m256i pv = _mm256_set1_epi32(p);
	int32_t na = 0, k = 0;
	nb = 0;
	for (; k + 8 <= len; k += 8) {
		__m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + k));
		add8(a, na, k, mask(v, pv, true));
		add8(b, nb, k, mask(v, pv, false));
	}
	for (; k < len; k++) {
		a[na] = b[nb] = uint8_t(k);
		na += s[k] >= p;
		nb += s[k] <= p;
	}
	return na;
}

// No slot stops the left scan exactly when the largest value is below p, and none
// stops the right scan when the smallest is above it: a tree of max or min over
// the loads, then one compare and one test of its mask.
static KERNEL inline __m256i fold(__m256i a, __m256i b, bool left)
{
	return left ? _mm256_max_epi32(a, b) : _mm256_min_epi32(a, b);
}

static KERNEL bool nostop(const int32_t* s, int32_t len, int32_t p, bool left)
{
	const __m256i* v = reinterpret_cast<const __m256i*>(s);
	__m256i a0 = _mm256_loadu_si256(v);
	__m256i a1 = _mm256_loadu_si256(v + 1);
	__m256i a2 = _mm256_loadu_si256(v + 2);
	__m256i a3 = _mm256_loadu_si256(v + 3);
	for (int32_t k = 4; k < len / 8; k += 4) {
		a0 = fold(a0, _mm256_loadu_si256(v + k), left);
		a1 = fold(a1, _mm256_loadu_si256(v + k + 1), left);
		a2 = fold(a2, _mm256_loadu_si256(v + k + 2), left);
		a3 = fold(a3, _mm256_loadu_si256(v + k + 3), left);
	}
	__m256i all = fold(fold(a0, a1, left), fold(a2, a3, left), left);
	return _mm256_movemask_epi8(passes(all, _mm256_set1_epi32(p), left)) == -1;
}

#include "blocks.h"
#undef KERNEL

}  // namespace avx2

int32_t partition_sse2(int32_t l, int32_t r)
{
	return sse2::blocks(l, r);
}

__attribute__((target("avx2"))) int32_t partition_avx2(int32_t l, int32_t r)
{
	return avx2::blocks(l, r);
}

bool hasavx2()
{
	__builtin_cpu_init();
	return __builtin_cpu_supports("avx2");
}

// The choice is made once, at the first call, so that it holds whatever the order
// in which the program's static objects are set up.
static int32_t choose(int32_t l, int32_t r)
{
	kernel = hasavx2() ? partition_avx2 : partition_sse2;
	return kernel(l, r);
}

int32_t (*kernel)(int32_t l, int32_t r) = choose;

int32_t partition(int32_t l, int32_t r)
{
	return kernel(l, r);
}

// The recursion of quicksort over ranges of at most plainmax slots, which every
// kernel splits with the plain loop: it stays in this small function, with no call
// through kernel and no frame of the block partition for each of the many short
// ranges (some 10 % on random values).
static void plainsort(int32_t l, int32_t r)
{
	while (l < r) {
		int32_t p = plainloop(l, r);
		if (p - l < r - p) {
			plainsort(l, p);
			l = p + 1;
		} else {
			plainsort(p + 1, r);
			r = p;
		}
	}
}

// Every range is split by partition, but only the shorter part is sorted by a
// recursive call; the loop goes on with the longer one. The depth of recursion thus
// stays below log2 of the length, even for arrangements that defeat the middle-slot
// pivot and split off one slot at a time. The final table is the same whichever part
// is finished first.
void quicksort(int32_t l, int32_t r)
{
	while (l < r) {
		if (r - l < plainmax) {
			plainsort(l, r);
			return;
		}
		int32_t p = partition(l, r);
		if (p - l < r - p) {
			quicksort(l, p);
			l = p + 1;
		} else {
			quicksort(p + 1, r);
			r = p;
		}
	}
}
