// The forms of the writer's line making, best first, and the choice among them: on
// x86-64 the group form with AVX2, 16 values at once, and with SSE2 (every such
// processor), 8 at once, both written once in writegroups-inl.h; on every processor
// the portable one, value by value (portablelines.cpp), which the group forms also
// call. All make the same bytes.

#include "lines.h"

#include "cpu/cpu.h"

#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>

// A store of a line's 16 bytes, ending at its line end: the same in both forms.
static inline void storeline(char* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }

namespace sse2 {

using vec = __m128i;
const int32_t pergroup = 8;
const int halves = 1;

static inline void load(const int32_t* v, vec* lo, vec* hi)
{
	*lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
	*hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4));
}

static inline vec splat16(int16_t x) { return _mm_set1_epi16(x); }
static inline vec splat32(int32_t x) { return _mm_set1_epi32(x); }
static inline vec add16(vec a, vec b) { return _mm_add_epi16(a, b); }
static inline vec sub16(vec a, vec b) { return _mm_sub_epi16(a, b); }
static inline vec sub32(vec a, vec b) { return _mm_sub_epi32(a, b); }
static inline vec mul16lo(vec a, vec b) { return _mm_mullo_epi16(a, b); }
static inline vec mul16hi(vec a, vec b) { return _mm_mulhi_epu16(a, b); }
static inline vec gt16(vec a, vec b) { return _mm_cmpgt_epi16(a, b); }
template <int k> static inline vec shr16(vec x) { return _mm_srli_epi16(x, k); }
template <int k> static inline vec shl16(vec x) { return _mm_slli_epi16(x, k); }
template <int k> static inline vec shr32(vec x) { return _mm_srli_epi32(x, k); }
template <int k> static inline vec shl32(vec x) { return _mm_slli_epi32(x, k); }
template <int k> static inline vec sar32(vec x) { return _mm_srai_epi32(x, k); }
template <int k> static inline vec shr64(vec x) { return _mm_srli_epi64(x, k); }
template <int k> static inline vec shl64(vec x) { return _mm_slli_epi64(x, k); }
static inline vec mul32(vec a, vec b) { return _mm_mul_epu32(a, b); }
static inline vec pack32(vec a, vec b) { return _mm_packs_epi32(a, b); }
static inline vec zip16lo(vec a, vec b) { return _mm_unpacklo_epi16(a, b); }
static inline vec zip16hi(vec a, vec b) { return _mm_unpackhi_epi16(a, b); }
static inline vec zip32lo(vec a, vec b) { return _mm_unpacklo_epi32(a, b); }
static inline vec zip32hi(vec a, vec b) { return _mm_unpackhi_epi32(a, b); }
static inline vec zip64lo(vec a, vec b) { return _mm_unpacklo_epi64(a, b); }
static inline vec zip64hi(vec a, vec b) { return _mm_unpackhi_epi64(a, b); }
template <int k> static inline vec shlbytes(vec x) { return _mm_slli_si128(x, k); }
template <int h> static inline __m128i half(vec x) { return x; }
static inline void storelengths(void* p, vec x) { _mm_storeu_si128(static_cast<__m128i*>(p), x); }

#include "writegroups-inl.h"

}  // namespace sse2

AVX2_BEGIN
namespace avx2 {

using vec = __m256i;
const int32_t pergroup = 16;
const int halves = 2;

// Values 0 to 3 and 8 to 11 in lo, 4 to 7 and 12 to 15 in hi: pack32 packs each
// half of lo with the same half of hi.
static inline void load(const int32_t* v, vec* lo, vec* hi)
{
	vec a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
	vec b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 8));
	*lo = _mm256_permute2x128_si256(a, b, 0x20);
	*hi = _mm256_permute2x128_si256(a, b, 0x31);
}

static inline vec splat16(int16_t x) { return _mm256_set1_epi16(x); }
static inline vec splat32(int32_t x) { return _mm256_set1_epi32(x); }
static inline vec add16(vec a, vec b) { return _mm256_add_epi16(a, b); }
static inline vec sub16(vec a, vec b) { return _mm256_sub_epi16(a, b); }
static inline vec sub32(vec a, vec b) { return _mm256_sub_epi32(a, b); }
static inline vec mul16lo(vec a, vec b) { return _mm256_mullo_epi16(a, b); }
static inline vec mul16hi(vec a, vec b) { return _mm256_mulhi_epu16(a, b); }
static inline vec gt16(vec a, vec b) { return _mm256_cmpgt_epi16(a, b); }
template <int k> static inline vec shr16(vec x) { return _mm256_srli_epi16(x, k); }
template <int k> static inline vec shl16(vec x) { return _mm256_slli_epi16(x, k); }
template <int k> static inline vec shr32(vec x) { return _mm256_srli_epi32(x, k); }
template <int k> static inline vec shl32(vec x) { return _mm256_slli_epi32(x, k); }
template <int k> static inline vec sar32(vec x) { return _mm256_srai_epi32(x, k); }
template <int k> static inline vec shr64(vec x) { return _mm256_srli_epi64(x, k); }
template <int k> static inline vec shl64(vec x) { return _mm256_slli_epi64(x, k); }
static inline vec mul32(vec a, vec b) { return _mm256_mul_epu32(a, b); }
static inline vec pack32(vec a, vec b) { return _mm256_packs_epi32(a, b); }
static inline vec zip16lo(vec a, vec b) { return _mm256_unpacklo_epi16(a, b); }
static inline vec zip16hi(vec a, vec b) { return _mm256_unpackhi_epi16(a, b); }
static inline vec zip32lo(vec a, vec b) { return _mm256_unpacklo_epi32(a, b); }
static inline vec zip32hi(vec a, vec b) { return _mm256_unpackhi_epi32(a, b); }
static inline vec zip64lo(vec a, vec b) { return _mm256_unpacklo_epi64(a, b); }
static inline vec zip64hi(vec a, vec b) { return _mm256_unpackhi_epi64(a, b); }
template <int k> static inline vec shlbytes(vec x) { return _mm256_slli_si256(x, k); }
template <int h> static inline __m128i half(vec x) { return _mm256_extracti128_si256(x, h); }
static inline void storelengths(void* p, vec x) { _mm256_storeu_si256(static_cast<__m256i*>(p), x); }

#include "writegroups-inl.h"

}  // namespace avx2
AVX2_END

#endif

const form<makelines> lineforms[] = {
#if defined(__x86_64__)
	{"avx2", hasavx2, avx2::lines},
	{"sse2", everywhere, sse2::lines},
#endif
	{"portable", everywhere, portablelines},
};
const size_t nlineforms = sizeof lineforms / sizeof lineforms[0];

// The choice is made once, at the first batch, by the stub of cpu.h.
static char* choose(char* end, const int32_t* v, int32_t k)
{
	chosenlines = firstthatruns(lineforms, nlineforms).code;
	return chosenlines(end, v, k);
}

makelines chosenlines = choose;
