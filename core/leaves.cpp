// The leaves by table (leaves.h): the table, made from the plain loop itself when
// the core is compiled, and the AVX2 leaf that runs it.

#include "leaves.h"

#if defined(__x86_64__)

#include "cpu/cpu.h"
#include "sort.h"

#include <immintrin.h>

#include <cassert>
#include <cstdint>

namespace {

static_assert(leafmax == 8 && leafmin >= 4, "a leaf is one register of 8 slots, stored as two runs of 4");

// Label patterns of the slots of a range of k slots but its middle one, 3^(k - 1)
// of them, for k = 2 to 8; and first, the one entry of a range of one slot, which
// moves nothing.
const int32_t patterns = 1 + 3 + 9 + 27 + 81 + 243 + 729 + 2187;

// A part of a leaf: its first slot and its length. A part of one slot stands for
// none: it splits nothing, and its first slot, 8, puts the slot after its split
// past every slot of the leaf.
struct part {
	uint8_t a = 8, k = 1;
};

// What a mask of the parts' first slots says: the pivot's slot for each slot of a
// part to split (its own slot for the others), the two parts to split, and the
// moves of the slots in no part to split: each its own.
struct layout {
	uint8_t pivot[8] = {};
	part one, two;
	uint32_t unsplit = 0;  // the moves of the slots in no part to split, 3 bits a slot
	uint32_t add[2] = {};  // the first slot of each part, added to each move of its slots
};

struct leaftable {
	// Of each pattern: the slot each slot's value comes from, counted from the part's
	// first, 3 bits a slot, and the split counted likewise, in bits 24 to 26.
	uint32_t move[patterns];
	// Of each length: the entry of the pattern of all slots equal to the pivot.
	uint16_t middle[leafmax + 1];
	// Of each length, for a mask of the slots from the part's first on: the weight of
	// those of its slots but the middle one, 3^i for the i-th of them.
	uint16_t weight[leafmax + 1][256];
	// Of each mask of the parts' first slots, with the slot past the leaf's end.
	layout of[512];

	constexpr leaftable() : move(), middle(), weight(), of()
	{
		int32_t at = 1;
		for (int32_t k = 2; k <= leafmax; k++) {
			int32_t m = (k - 1) / 2, n = 1;
			for (int32_t i = 1; i < k; i++)
				n *= 3;
			middle[k] = uint16_t(at + (n - 1) / 2);
			for (int32_t b = 0; b < 256; b++)
				for (int32_t i = 0, w = 1; i < k; i++)
					if (i != m) {
						weight[k][b] = uint16_t(weight[k][b] + (b >> i & 1) * w);
						w *= 3;
					}
			for (int32_t c = 0; c < n; c++, at++) {
				// The plain loop on labels 0, 1 and 2 (below, equal to and above the
				// pivot, 1), each carrying the slot it came from.
				int32_t v[leafmax] = {}, from[leafmax] = {};
				for (int32_t i = 0, x = c; i < k; i++) {
					from[i] = i;
					v[i] = i == m ? 1 : x % 3;
					x = i == m ? x : x / 3;
				}
				int32_t i = -1, j = k;
				for (;;) {
					do
						i++;
					while (v[i] < 1);
					do
						j--;
					while (v[j] > 1);
					if (i >= j)
						break;
					int32_t t = v[i], f = from[i];
					v[i] = v[j];
					from[i] = from[j];
					v[j] = t;
					from[j] = f;
				}
				uint32_t e = uint32_t(j) << 24;
				for (int32_t q = 0; q < k; q++)
					e |= uint32_t(from[q]) << 3 * q;
				move[at] = e;
			}
		}
		for (int32_t s = 1; s < 512; s += 2) {
			layout& o = of[s];
			o.unsplit = 0;
			o.add[0] = o.add[1] = 0;
			part split[2] = {{8, 1}, {8, 1}};
			int32_t nsplit = 0;
			for (int32_t q = 0; q < 8; q++) {
				o.pivot[q] = uint8_t(q);
				o.unsplit |= uint32_t(q) << 3 * q;
			}
			for (int32_t a = 0, b = 1; b < 9; b++) {
				if (!(s >> b & 1))
					continue;
				if (b - a >= 3 && nsplit < 2) {
					split[nsplit] = {uint8_t(a), uint8_t(b - a)};
					o.add[nsplit] = 0;
					for (int32_t q = a; q < b; q++) {
						o.pivot[q] = uint8_t(a + (b - a - 1) / 2);
						o.unsplit &= ~(7u << 3 * q);
						o.add[nsplit] |= uint32_t(a) << 3 * q;
					}
					nsplit++;
				}
				a = b;
			}
			o.one = split[0];
			o.two = split[1];
		}
	}
};

constexpr leaftable table;

}  // namespace

AVX2_BEGIN

namespace {

// The moves of one part, from the two masks of the slots below and above the
// pivots: the table's entry for the part's pattern.
inline uint32_t entry(part p, unsigned lt, unsigned gt)
{
	const uint16_t* w = table.weight[p.k];
	return table.move[table.middle[p.k] + w[(gt >> p.a) & 255] - w[(lt >> p.a) & 255]];
}

// One step: every part to split in the layout of starts split at once, the pivot
// of each in each of its slots, two compares and their masks giving each part's
// entry, and the moves of all slots one permutation.
inline __m256i step(__m256i v, uint32_t& starts)
{
	const layout& o = table.of[starts];
	__m128i pivot = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(o.pivot));
	__m256i pv = _mm256_permutevar8x32_epi32(v, _mm256_cvtepu8_epi32(pivot));
	unsigned lt = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(pv, v))));
	unsigned gt = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(v, pv))));
	uint32_t e1 = entry(o.one, lt, gt), e2 = entry(o.two, lt, gt);
	uint32_t w = o.unsplit | (((e1 & 0xffffff) << 3 * o.one.a) + o.add[0]) | (((e2 & 0xffffff) << 3 * o.two.a) + o.add[1]);
	starts = (starts | 1u << (o.one.a + 1 + (e1 >> 24)) | 1u << (o.two.a + 1 + (e2 >> 24))) & 511;
	__m256i moves = _mm256_srlv_epi32(_mm256_set1_epi32(int32_t(w)), _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21));
	return _mm256_permutevar8x32_epi32(v, _mm256_and_si256(moves, _mm256_set1_epi32(7)));
}

// Two slots side by side in order, for each pair whose first slot is in first.
// Where the two are the two slots of one part this is the plain loop's closed form
// of them; where they are of two parts, or past the leaf, they are in order already.
template <int first>
inline __m256i pairs(__m256i v, __m256i other)
{
	__m256i w = _mm256_permutevar8x32_epi32(v, other);
	return _mm256_blend_epi32(_mm256_max_epi32(v, w), _mm256_min_epi32(v, w), first);
}

}  // namespace

uint32_t tableleafstep(int32_t* s, uint32_t starts)
{
	__m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
	v = step(v, starts);
	_mm256_storeu_si256(reinterpret_cast<__m256i*>(s), v);
	return starts;
}

// A leaf in a register, the lanes past it holding the largest value: two loads of
// four slots, the first four and the last four, which overlap below 8 slots, the
// last ones moved to their lanes.
inline __m256i loadleaf(int32_t l, int32_t r)
{
	int32_t k = r - l + 1;
	assert(k >= leafmin && k <= leafmax);
	__m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
	__m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + l));
	__m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + r - 3));
	__m256i up = _mm256_and_si256(_mm256_cmpgt_epi32(lane, _mm256_set1_epi32(3)), _mm256_set1_epi32(8 - k));
	__m256i v = _mm256_permutevar8x32_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), _mm256_add_epi32(lane, up));
	return _mm256_blendv_epi8(_mm256_set1_epi32(INT32_MAX), v, _mm256_cmpgt_epi32(_mm256_set1_epi32(k), lane));
}

// The parts of two slots put in order, and the leaf stored as it was loaded: a store
// under a mask is slow on some processors.
inline void storeleaf(__m256i v, int32_t l, int32_t r)
{
	v = pairs<0x55>(v, _mm256_setr_epi32(1, 0, 3, 2, 5, 4, 7, 6));
	v = pairs<0x2a>(v, _mm256_setr_epi32(0, 2, 1, 4, 3, 6, 5, 7));
	__m256i last = _mm256_permutevar8x32_epi32(v, _mm256_add_epi32(_mm256_set1_epi32(r - l - 3), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
	_mm_storeu_si128(reinterpret_cast<__m128i*>(d + l), _mm256_castsi256_si128(v));
	_mm_storeu_si128(reinterpret_cast<__m128i*>(d + r - 3), _mm256_castsi256_si128(last));
}

void tableleaves(const leafrange* group)
{
	__m256i v[groupsize];
	uint32_t starts[groupsize];
	for (int32_t i = 0; i < groupsize; i++) {
		v[i] = loadleaf(group[i].l, group[i].r);
		starts[i] = 1u | 1u << (group[i].r - group[i].l + 1);
	}
	// A step of a leaf with no part left to split moves nothing.
	for (;;) {
		unsigned left = 0;
		for (int32_t i = 0; i < groupsize; i++) {
			v[i] = step(v[i], starts[i]);
			left |= table.of[starts[i]].one.k;
		}
		if (left < 3)
			break;
	}
	for (int32_t i = 0; i < groupsize; i++)
		storeleaf(v[i], group[i].l, group[i].r);
}

AVX2_END

#endif
