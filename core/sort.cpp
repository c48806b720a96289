#include "sort.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// This is the plain loop, the twin of partition below: both leave the same table
// and return the same split point for every range. It serves the shortest ranges.
static int32_t plainpartition(int32_t l, int32_t r)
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

// Ranges up to this length take the plain loop: on so few slots its branches are
// cheaper than listing the stops (the fastest of 0, 4, 8, 16 and 32 over random,
// sorted and few distinct values).
const int32_t plainmax = 8;

// The stops of a scan over len slots from s on, as offsets in ascending order:
// those of the values >= p (where the left scan stops) or <= p (the right scan).
// Each returns how many it wrote; o needs room for len of them. Branches on
// the values mispredict about every other slot on random values, so the offsets
// are written whatever the value is and the count grows by the comparison's result;
// with SSE2, four slots at a time through a table of the 16 masks.
#if defined(__SSE2__)
struct masktable {
	uint32_t offs[16];  // the set bit positions of a 4-bit mask, one per byte
	uint8_t count[16];
	constexpr masktable() : offs(), count()
	{
		for (int m = 0; m < 16; m++)
			for (int b = 0; b < 4; b++)
				if (m >> b & 1)
					offs[m] |= uint32_t(b) << (8 * count[m]++);
	}
};
constexpr masktable masks;

static int32_t stops(const int32_t* s, int32_t len, int32_t p, uint8_t* o, bool left)
{
	__m128i pv = _mm_set1_epi32(p);
	int32_t n = 0, k = 0;
	for (; k + 4 <= len; k += 4) {
		__m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
		__m128i pass = left ? _mm_cmplt_epi32(v, pv) : _mm_cmpgt_epi32(v, pv);
		int m = ~_mm_movemask_ps(_mm_castsi128_ps(pass)) & 15;
		// All four offsets are written, the count says how many hold; with n <= k
		// they stay within the first len bytes of o.
		uint32_t w = masks.offs[m] + uint32_t(k) * 0x01010101u;
		memcpy(o + n, &w, 4);
		n += masks.count[m];
	}
	for (; k < len; k++) {
		o[n] = uint8_t(k);
		n += left ? s[k] >= p : s[k] <= p;
	}
	return n;
}
#else
static int32_t stops(const int32_t* s, int32_t len, int32_t p, uint8_t* o, bool left)
{
	int32_t n = 0;
	for (int32_t k = 0; k < len; k++) {
		o[n] = uint8_t(k);
		n += left ? s[k] >= p : s[k] <= p;
	}
	return n;
}
#endif

// Whether no slot of the block from s on stops the scan: all values < p (left) or
// > p (right). Arrangements that defeat the middle-slot pivot spend their time in
// one long scan over such blocks; this tests them faster than listing their stops.
static bool nostop(const int32_t* s, int32_t p, bool left)
{
#if defined(__SSE2__)
	__m128i pv = _mm_set1_epi32(p);
	__m128i all = _mm_set1_epi32(-1);
	for (int32_t k = 0; k < block; k += 4) {
		__m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
		all = _mm_and_si128(all, left ? _mm_cmplt_epi32(v, pv) : _mm_cmpgt_epi32(v, pv));
	}
	return _mm_movemask_epi8(all) == 0xffff;
#else
	bool all = true;
	for (int32_t k = 0; k < block; k++)
		all &= left ? s[k] < p : s[k] > p;
	return all;
#endif
}

// The rest of the plain loop on lo..hi, from a state in which its left scan has
// passed every slot from where it stands up to lo, its right scan every slot from
// where it stands down to hi, and no exchange has touched lo..hi: the whole of a
// range, with no scan begun, or what the blocks leave. Fewer than 2 * block slots,
// so that offsets fit a byte.
//
// Let a_k be the slot of the k-th value >= p in lo..hi from the left and b_k that
// of the k-th value <= p from the right. The plain loop exchanges a_k with b_k for
// k = 1, 2, ... as long as a_k < b_k: up to then the slots between a_(k-1) and
// b_(k-1) are untouched, so its scans stop at a_k and b_k. After the last, the K-th,
// its right scan stops at b_(K+1) if that lies above a_K, or else at a_K, which
// that exchange gave a value <= p; when K is 0, at lo - 1: a slot the left scan has
// passed, so < p, or the one the last exchange before lo gave a value <= p (in a
// whole range b_1 always exists: the middle slot). That stop is the split point:
// the left scan stops at a_(K+1), no lower than b_(K+1), or past hi.
static int32_t lists(int32_t lo, int32_t hi, int32_t p)
{
	uint8_t a[2 * block], b[2 * block];
	int32_t na = stops(d + lo, hi - lo + 1, p, a, true);
	int32_t nb = stops(d + lo, hi - lo + 1, p, b, false);
	int32_t pairs = na < nb ? na : nb;
	int32_t k = 0;
	while (k < pairs && a[k] < b[nb - 1 - k]) {
		exchange(lo + a[k], lo + b[nb - 1 - k]);
		k++;
	}
	int32_t ak = k > 0 ? a[k - 1] : -1;
	int32_t bk = k < nb ? b[nb - 1 - k] : -1;
	return lo + (bk > ak ? bk : ak);
}

// The same exchanges as the plain loop, found in blocks (BlockQuicksort, Edelkamp
// and Weiss 2016). A block of slots at the left end is scanned without branches
// into a list of the offsets of its values >= p, in order, and a block at the right
// end into a list of its values <= p; then the k-th of the one, counted from the
// left, is exchanged with the k-th of the other, counted from the right, and an
// exhausted list is refilled from the next block inward.
//
// Why the result is the same: while the two blocks do not overlap, every slot the
// left list names lies below every slot the right list names, and every slot a list
// names still holds the value it was scanned with, since exchanges touch only slots
// already paired. So the k-th left offset is the slot where the plain left scan
// stops for the k-th time, the k-th right offset likewise, and each pair is the
// plain loop's k-th exchange. Once the blocks would overlap, lists finishes the
// loop from where each scan would go on: the first pending offset of a list that
// has one (every slot before it was scanned and passed), or else the first slot
// not scanned.
int32_t partition(int32_t l, int32_t r)
{
	if (r - l + 1 <= plainmax)
		return plainpartition(l, r);
	if (r - l + 1 < 2 * block)
		return lists(l, r, d[(l + r) / 2]);
	int32_t p = d[(l + r) / 2];
	uint8_t offl[block], offr[block];
	int32_t nl = 0, nr = 0;  // offsets pending in each list
	int32_t sl = 0;          // the first pending left offset; the right list is used from its end
	int32_t lo = l, hi = r;  // the left block is lo..lo+block-1, the right one hi-block+1..hi

	while (hi - lo + 1 >= 2 * block) {
		if (nl == 0) {
			sl = 0;
			if (nostop(d + lo, p, true)) {
				lo += block;
				continue;
			}
			nl = stops(d + lo, block, p, offl, true);
		}
		if (nr == 0) {
			if (nostop(d + hi - block + 1, p, false)) {
				hi -= block;
				continue;
			}
			nr = stops(d + hi - block + 1, block, p, offr, false);
		}
		int32_t m = nl < nr ? nl : nr;
		for (int32_t k = 0; k < m; k++)
			exchange(lo + offl[sl + k], hi - block + 1 + offr[nr - 1 - k]);
		nl -= m;
		nr -= m;
		sl += m;
		if (nl == 0)
			lo += block;
		if (nr == 0)
			hi -= block;
	}

	if (nl > 0)
		lo += offl[sl];
	if (nr > 0)
		hi += offr[nr - 1] - block + 1;
	return lists(lo, hi, p);
}

// Every range is split by partition, but only the shorter part is sorted by a
// recursive call; the loop goes on with the longer one. The depth of recursion thus
// stays below log2 of the length, even for arrangements that defeat the middle-slot
// pivot and split off one slot at a time. The final table is the same whichever part
// is finished first.
void quicksort(int32_t l, int32_t r)
{
	while (l < r) {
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
