// The AVX-512 kernel, on x86-64 processors that hasavx512 (cpu/cpu.h) finds:
// vectors of sixteen slots, the whole file inside one AVX-512 target region. Its
// vector is longer than the shortest range past the leaves, so it makes the masks
// of the body's finish itself, and it pairs the stops of a vector at each end
// directly on the ranges where that beats the blocks (avx512-pairing-inl.h).

#if defined(__x86_64__)

#include "../blocks.h"
#include "../kernels.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "cpu/bits.h"
#include "cpu/cpu.h"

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

#include "../partition-inl.h"

#include "avx512-pairing-inl.h"

// The body's block partition, but for the ranges past the masks whose ends stop
// densely: pairbyvectors (avx512-pairing-inl.h). One call of each, so that both
// are taken into this function.
static int32_t vectorpartition(int32_t l, int32_t r)
{
	bool pair = r - l + 1 > maskmax && dense(l, r);
	if (!pair)
		return blockpartition(l, r);
	return pairbyvectors(l, r, pivot(l, r));
}

}  // namespace avx512

// What the kernel's line of the list (kernels.cpp) points at.
extern const kernelcode avx512code = {avx512::vectorpartition, tableleaves, avx512::ascending};
AVX512_END

#endif
