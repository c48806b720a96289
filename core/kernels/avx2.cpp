// The AVX2 kernel, on x86-64 processors that hasavx2 (cpu/cpu.h) finds: vectors of
// eight slots, the whole file inside one AVX2 target region.

#if defined(__x86_64__)

#include "../blocks.h"
#include "../kernels.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "cpu/cpu.h"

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

#include "../partition-inl.h"

}  // namespace avx2

// What the kernel's line of the list (kernels.cpp) points at.
extern const kernelcode avx2code = {avx2::blockpartition, tableleaves, avx2::ascending};
AVX2_END

#endif
