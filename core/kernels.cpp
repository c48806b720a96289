// The sort core's partition kernels and their list, best first: on x86-64 AVX-512,
// AVX2 and SSE2 (every such processor), built there only; on every processor the portable
// one in plain C++. Each is the block partition of partition-inl.h over the
// kernel's vector primitives; sort.cpp chooses among them.

#include "kernels.h"
#include "leaves.h"

#include "blocks.h"
#include "cpu/cpu.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Each kernel gives partition-inl.h its vector primitives (see the list there),
// which then makes its block partition, blockpartition, from them and from
// blocks.h.

// The portable kernel, in plain C++ for every processor: vectors of eight slots
// that the compiler keeps in registers of its own choice.
namespace portable {

const int32_t lanes = 8;
const bool ownmasks = false;

struct vec {
	int32_t v[lanes];
};

static inline vec load(const int32_t* s)
{
	vec x;
	memcpy(x.v, s, sizeof x.v);
	return x;
}

static inline vec splat(int32_t p)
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
// and-ed into one at the end: faster than one reduction over all the slots left
// to the optimiser to split (doc/tuning.md).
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
const bool ownmasks = false;
using vec = __m128i;

static inline vec load(const int32_t* s) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)); }
static inline vec splat(int32_t p) { return _mm_set1_epi32(p); }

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
const bool ownmasks = false;
using vec = __m256i;

static inline vec load(const int32_t* s) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)); }
static inline vec splat(int32_t p) { return _mm256_set1_epi32(p); }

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

AVX512_BEGIN
namespace avx512 {

const int32_t lanes = 16;
const bool ownmasks = true;
using vec = __m512i;

static inline vec load(const int32_t* s) { return _mm512_loadu_si512(s); }
static inline vec splat(int32_t p) { return _mm512_set1_epi32(p); }

// The lanes of v in the opposite order.
static inline vec reversed(vec v)
{
	return _mm512_maskz_permutexvar_epi32(0xffff, _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), v);
}

// The masks of both scans' stops over the len slots from s on (1 to 64), as the
// body's bothmasks gives them, a vector at a time from s on. Each vector's stops
// come straight from compares of its lanes; the right scan's from its lanes
// reversed, so that its bits need no table: lane i of the reversed vector at k is
// slot k + 15 - i, bit len - 16 - k + i of b. The last vector ends at the last slot,
// where it overlaps the one before setting the same bits twice; a range shorter
// than a vector is one masked load, which reads no slot past the len and faults on
// none. Only that one is masked: a masked load takes no value from a store still
// on its way, and the partition above has just stored to these slots.
static inline uint64_t masks(const int32_t* s, int32_t len, int32_t p, uint64_t& b)
{
	vec pv = splat(p);
	if (len < lanes) {
		__mmask16 in = __mmask16((1u << len) - 1);
		vec v = _mm512_maskz_loadu_epi32(in, s);
		unsigned r = _mm512_mask_cmple_epi32_mask(__mmask16(in << (lanes - len)), reversed(v), pv);
		b = r >> (lanes - len);
		return _mm512_mask_cmpge_epi32_mask(in, v, pv);
	}
	uint64_t a = 0;
	b = 0;
	for (int32_t k = 0; k < len - lanes; k += lanes) {
		vec v = load(s + k);
		a |= uint64_t(_mm512_cmpge_epi32_mask(v, pv)) << k;
		b |= uint64_t(_mm512_cmple_epi32_mask(reversed(v), pv)) << (len - lanes - k);
	}
	vec v = load(s + len - lanes);
	a |= uint64_t(_mm512_cmpge_epi32_mask(v, pv)) << (len - lanes);
	b |= _mm512_cmple_epi32_mask(reversed(v), pv);
	return a;
}

// The compares give their masks directly, one bit a lane.
static inline unsigned passmask(vec v, vec pv, scan sc)
{
	return sc == leftscan ? unsigned(_mm512_cmplt_epi32_mask(v, pv)) : unsigned(_mm512_cmpgt_epi32_mask(v, pv));
}

// As in the AVX2 kernel: a tree of max or min over the loads, one compare. In the
// masked form with every lane taken, the same instruction: GCC 12's unmasked one
// starts from an undefined vector, which -Wmaybe-uninitialized reports.
static inline __m512i fold(__m512i a, __m512i b, scan sc)
{
	return sc == leftscan ? _mm512_mask_max_epi32(a, 0xffff, a, b) : _mm512_mask_min_epi32(a, 0xffff, a, b);
}

static bool nostop(const int32_t* s, int32_t len, int32_t p, scan sc)
{
	assert(len % 32 == 0);
	__m512i a0 = load(s), a1 = load(s + 16);
	for (int32_t k = 32; k < len; k += 32) {
		a0 = fold(a0, load(s + k), sc);
		a1 = fold(a1, load(s + k + 16), sc);
	}
	return passmask(fold(a0, a1, sc), splat(p), sc) == 0xffff;
}

#include "partition-inl.h"

// The rest of the partition on lo..hi, from finish's state (partition-inl.h), by a
// vector of lanes slots at each end: the stops of the left one as a mask in the
// order of its slots, those of the right one as a mask of its lanes reversed, so
// that bit k of each is the k-th stop its scan meets. The k-th stop of the one is
// exchanged with the k-th of the other, as in the body's blocks, the first m of
// each at once: compressed into the order they are met, then expanded into the
// other's stops, and both vectors stored whole. A vector whose stops are all paired
// gives way to the next one inward; one with no stop is passed, and then the
// body's blocks and steps of wide slots that stop nothing. What is left once the
// two would overlap, fewer than 2 * lanes slots, is finished from masks from where
// each scan would go on, its first pending stop.
//
// Where both ends stop densely this is faster than the lists and the blocks; on
// random values its branches, one a vector, are mispredicted, where the blocks and
// lists take none: on ranges of maskmax + 1 to 2 * block - 1 random slots it takes
// 1.4 times as long as the lists (doc/tuning.md).
static int32_t pairbyvectors(int32_t lo, int32_t hi, int32_t p)
{
	vec pv = splat(p);
	unsigned ml = 0;  // the stops pending in the vector at lo: bit i, slot lo + i
	unsigned mr = 0;  // in the vector that ends at hi: bit i, slot hi - i
	while (hi - lo + 1 >= 2 * lanes) {
		if (ml == 0) {
			ml = stopmask(load(d + lo), pv, leftscan);
			if (ml == 0) {
				lo += lanes;
				while (hi - lo + 1 >= block + lanes && nostop(d + lo, block, p, leftscan)) {
					lo += block;
					while (hi - lo + 1 >= wide + lanes && nostop(d + lo, wide, p, leftscan))
						lo += wide;
				}
				continue;
			}
		}
		if (mr == 0) {
			mr = stopmask(reversed(load(d + hi - lanes + 1)), pv, rightscan);
			if (mr == 0) {
				hi -= lanes;
				while (hi - lo + 1 >= block + lanes && nostop(d + hi - block + 1, block, p, rightscan)) {
					hi -= block;
					while (hi - lo + 1 >= wide + lanes && nostop(d + hi - wide + 1, wide, p, rightscan))
						hi -= wide;
				}
				continue;
			}
		}
		vec a = load(d + lo), b = reversed(load(d + hi - lanes + 1));
		int32_t na = __builtin_popcount(ml), nb = __builtin_popcount(mr);
		unsigned first = (1u << (na < nb ? na : nb)) - 1;
		unsigned ta = _pdep_u32(first, ml), tb = _pdep_u32(first, mr);  // the stops paired
		vec ca = _mm512_maskz_compress_epi32(__mmask16(ml), a);
		vec cb = _mm512_maskz_compress_epi32(__mmask16(mr), b);
		_mm512_storeu_si512(d + lo, _mm512_mask_expand_epi32(a, __mmask16(ta), cb));
		_mm512_storeu_si512(d + hi - lanes + 1, reversed(_mm512_mask_expand_epi32(b, __mmask16(tb), ca)));
		ml &= ~ta;
		mr &= ~tb;
		if (ml == 0)
			lo += lanes;
		if (mr == 0)
			hi -= lanes;
	}
	if (ml != 0)
		lo += int32_t(lowestbit(ml));
	if (mr != 0)
		hi -= int32_t(lowestbit(mr));
	return finish(lo, hi, p);
}

// Whether both ends of l..r stop densely: the first vector of each stops both
// scans in half its lanes or more, at the same lanes of each. Such a range is
// mostly values equal to the pivot, or values in the reverse of their order: every
// slot is exchanged, and pairing a vector a side exchanges 16 at once where the
// blocks exchange one at a time. On random values a lane stops both scans one time
// in four, and half the lanes or more about one range in forty (doc/tuning.md).
// Either way the partition is the plain loop's: both start from a whole range.
static inline bool dense(int32_t l, int32_t r)
{
	vec pv = splat(pivot(l, r));
	unsigned both = stopmask(load(d + l), pv, leftscan) & stopmask(load(d + r - lanes + 1), pv, rightscan);
	return __builtin_popcount(both) >= lanes / 2;
}

// The body's block partition, but for the ranges past the masks whose ends stop
// densely: pairbyvectors. One call of each, so that both are taken into this
// function.
static int32_t vectorpartition(int32_t l, int32_t r)
{
	bool pair = r - l + 1 > maskmax && dense(l, r);
	if (!pair)
		return blockpartition(l, r);
	return pairbyvectors(l, r, pivot(l, r));
}

}  // namespace avx512
AVX512_END

#endif

const kernel kernels[] = {
#if defined(__x86_64__)
	{"avx512", hasavx512, {avx512::vectorpartition, tableleaves, avx512::ascending}},
	{"avx2", hasavx2, {avx2::blockpartition, tableleaves, avx2::ascending}},
	{"sse2", everywhere, {sse2::blockpartition, nullptr, sse2::ascending}},
#endif
	{"portable", everywhere, {portable::blockpartition, nullptr, portable::ascending}},
};
const size_t nkernels = sizeof kernels / sizeof kernels[0];
