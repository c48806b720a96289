// The SSE2 kernel, on every x86-64 processor: vectors of four slots in the
// baseline instructions, so that it needs no target region and no test.

#if defined(__x86_64__)

#include "../blocks.h"
#include "../kernels.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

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

#include "../partition-inl.h"

}  // namespace sse2

// What the kernel's line of the list (kernels.cpp) points at.
extern const kernelcode sse2code = {sse2::blockpartition, nullptr, sse2::ascending};

#endif
