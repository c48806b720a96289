// The block partition, written once over a kernel's vector primitives and compiled
// once for each kernel: each kernel's file (core/kernels/) includes this file inside
// its own namespace, the x86 ones inside the target region of their instructions, so
// that everything here is compiled for that kernel's processor. No include guard,
// for that reason.
//
// What it needs from the file that includes it, which includes blocks.h first:
//   from sort.h: d, the value table;
//   from loop.h: exchange(i, j), isleaf(l, r), pivot(l, r);
//   from kernels.h: ascendingmin;
//   from blocks.h: block, wide, maskmax, the scans leftscan and rightscan (enum
//     scan), leafpartition(l, r), and the table bitoffsets (offsets and count of
//     the set bits of each 8-bit mask, and the mask reversed);
//   from cpu/bits.h: lowestbit(m) of a 64-bit mask;
//   from <cassert> and <cstring>: assert, memcpy;
//   from the kernel:
//     lanes                 slots per vector, 4, 8 or 16
//     vec                   a vector of lanes slots
//     load(s)               the vector of the lanes slots from s on
//     splat(p)              the vector with p in every lane
//     passmask(v, pv, sc)   bit i set where the scan sc passes lane i of v: the left
//                           scan passes v < p, the right scan v > p
//     nostop(s, len, p, sc) whether no slot of the len from s on (a multiple of 32)
//                           stops the scan sc: all values < p (left) or > p (right).
//                           The loads are folded in independent chains, so that
//                           the test waits on the cache and not on its own arithmetic.
//     ownmasks              whether the kernel makes the masks of finishbymasks
//                           itself, for any length: a kernel whose vector is longer
//                           than the shortest range past the leaves
//     masks(s, len, p, b)   (where ownmasks) bothmasks' contract for 1 <= len <= 64,
//                           reading no slot outside the len

static_assert(lanes == 4 || lanes == 8 || lanes == 16, "a vector's stops are listed 4, 8 or 16 at a time");
static_assert(block % lanes == 0, "a block is whole vectors");

// Bit i set where lane i of v stops the scan sc: the left scan at v >= p, the right
// scan at v <= p.
static inline unsigned stopmask(vec v, vec pv, scan sc)
{
	return ~passmask(v, pv, sc) & ((1u << lanes) - 1);
}

// The offsets of the stops of the vector at offset k, from its mask m. All lanes
// offsets are written whatever the mask and the count says how many hold; with
// n <= k they stay within the first k + lanes bytes of the list, inside its room,
// and k + lanes - 1 < 2 * block fits each byte. The table's bytes are added to as
// one word, byte by byte without carries, so the order of the bytes in memory
// stays that of the list on either byte order. A vector of 16 is listed as two of
// 8, its low half first.
static inline void addeight(uint8_t* o, int32_t& n, int32_t k, unsigned m)
{
	uint64_t w;
	memcpy(&w, bitoffsets.offs[m], 8);
	w += uint64_t(k) * 0x0101010101010101u;
	memcpy(o + n, &w, 8);
	n += bitoffsets.count[m];
}

static inline void addstops(uint8_t* o, int32_t& n, int32_t k, unsigned m)
{
	if constexpr (lanes == 4) {
		uint32_t w;
		memcpy(&w, bitoffsets.offs[m], 4);
		w += uint32_t(k) * 0x01010101u;
		memcpy(o + n, &w, 4);
		n += bitoffsets.count[m];
	} else if constexpr (lanes == 8) {
		addeight(o, n, k, m);
	} else {
		addeight(o, n, k, m & 0xff);
		addeight(o, n, k + 8, m >> 8);
	}
}

// The lanes bits of m in the opposite order.
static inline unsigned reversemask(unsigned m)
{
	if constexpr (lanes == 16)
		return unsigned(bitoffsets.reversed[m & 0xff]) << 8 | bitoffsets.reversed[m >> 8];
	else
		return unsigned(bitoffsets.reversed[m]) >> (8 - lanes);
}

// The stops of a scan over the block of slots from s on, as offsets in ascending
// order: those of the values >= p (where the left scan stops) or <= p (the right
// scan). Returns how many it wrote; o needs room for block. Branches on the values
// mispredict about every other slot on random values, so the offsets are written
// whatever the value is and the count grows by the comparison's result, a vector
// at a time through the table of offsets.
static int32_t stops(const int32_t* s, int32_t p, uint8_t* o, scan sc)
{
	vec pv = splat(p);
	int32_t n = 0;
	for (int32_t k = 0; k < block; k += lanes)
		addstops(o, n, k, stopmask(load(s + k), pv, sc));
	return n;
}

// The stops of both scans over len slots from s on (fewer than 2 * block), the
// left scan's into a and the right's into b, in one pass: each load serves both
// lists (doc/tuning.md). Returns the left scan's count and sets nb to the right's.
static int32_t bothstops(const int32_t* s, int32_t len, int32_t p, uint8_t* a, uint8_t* b, int32_t& nb)
{
	vec pv = splat(p);
	int32_t na = 0, k = 0;
	nb = 0;
	for (; k + lanes <= len; k += lanes) {
		vec v = load(s + k);
		addstops(a, na, k, stopmask(v, pv, leftscan));
		addstops(b, nb, k, stopmask(v, pv, rightscan));
	}
	for (; k < len; k++) {
		a[na] = b[nb] = uint8_t(k);
		na += s[k] >= p;
		nb += s[k] <= p;
	}
	return na;
}

// How the rest of a partition is finished, by finishbylists and finishbymasks:
// the rest of the plain loop on lo..hi, from a state in which its left scan has
// passed every slot from where it stands up to lo, its right scan every slot from
// where it stands down to hi, and no exchange has touched lo..hi: the whole of a
// range, with no scan begun, or what the blocks leave.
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

// The rest of the partition on lo..hi, from the lists of the a_k and b_k as byte
// offsets. Fewer than 2 * block slots, so that offsets fit a byte.
static int32_t finishbylists(int32_t lo, int32_t hi, int32_t p)
{
	assert(hi - lo + 1 < 2 * block);
	uint8_t a[2 * block], b[2 * block];
	int32_t nb;
	int32_t na = bothstops(d + lo, hi - lo + 1, p, a, b, nb);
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

// The stops of both scans over the len slots from s on (lanes <= len <= 64, or
// fewer where the kernel makes them itself), in one pass, as masks: bit k of the
// result set where slot k stops the left scan (>= p), bit k of b where slot
// len - 1 - k stops the right scan (<= p), so that each scan goes on to the lowest
// set bit of its own mask. The masks of the values passed are
// gathered, the right scan's reversed a vector at a time through the table (rather
// than the whole at the end, which would hold up the first exchange), and turned
// into the stops once. The last vector ends at the last slot, so that no slot
// outside the len is read; where it overlaps the one before, a slot read twice sets
// the same bit twice.
static inline void addpasses(vec v, vec pv, int32_t k, int32_t len, uint64_t& a, uint64_t& b)
{
	a |= uint64_t(passmask(v, pv, leftscan)) << k;
	b |= uint64_t(reversemask(passmask(v, pv, rightscan))) << (len - lanes - k);
}

// A template over the slots' type, int32_t, so that a kernel without masks
// compiles no call of it: the call depends on the type and is made only where
// ownmasks holds.
template <class Slot>
static inline uint64_t bothmasks(const Slot* s, int32_t len, int32_t p, uint64_t& b)
{
	if constexpr (ownmasks)
		return masks(s, len, p, b);
	vec pv = splat(p);
	uint64_t a = 0;
	b = 0;
	for (int32_t k = 0; k < len - lanes; k += lanes)
		addpasses(load(s + k), pv, k, len, a, b);
	addpasses(load(s + len - lanes), pv, len - lanes, len, a, b);
	uint64_t all = ~uint64_t(0) >> (64 - len);
	b = ~b & all;
	return ~a & all;
}

// The rest of the partition on lo..hi, from masks of the a_k and b_k: the lowest set
// bit of a is the next a_k, that of b the next b_k counted from hi, and each scan
// goes on by clearing it, two chains that do not wait on each other. At most 64
// slots; at least a vector's, unless the kernel makes the masks itself.
static int32_t finishbymasks(int32_t lo, int32_t hi, int32_t p)
{
	int32_t len = hi - lo + 1;
	assert(len >= (ownmasks ? 1 : lanes) && len <= maskmax);
	int32_t* s = d + lo;
	uint64_t b;
	uint64_t a = bothmasks(s, len, p, b);
	int32_t ak = -1;
	while (a != 0 && b != 0) {
		int32_t i = int32_t(lowestbit(a)), j = len - 1 - int32_t(lowestbit(b));
		if (i >= j)
			break;
		int32_t t = s[i];
		s[i] = s[j];
		s[j] = t;
		ak = i;
		a &= a - 1;
		b &= b - 1;
	}
	int32_t bk = b != 0 ? len - 1 - int32_t(lowestbit(b)) : -1;
	return lo + (bk > ak ? bk : ak);
}

// The rest of the partition on lo..hi, fewer than 2 * block slots: from masks where
// they hold it, else from lists.
static int32_t finish(int32_t lo, int32_t hi, int32_t p)
{
	int32_t len = hi - lo + 1;
	// What the blocks leave may be empty: the lists take that, as the masks cannot.
	if (len >= (ownmasks ? 1 : lanes) && len <= maskmax)
		return finishbymasks(lo, hi, p);
	return finishbylists(lo, hi, p);
}

// partition: the same exchanges as the plain loop, found in blocks (BlockQuicksort,
// Edelkamp and Weiss 2016). A block of slots at the left end is scanned without
// branches into a list of the offsets of its values >= p, in order, and a block at
// the right end into a list of its values <= p; then the k-th of the one, counted
// from the left, is exchanged with the k-th of the other, counted from the right,
// and an exhausted list is refilled from the next block inward.
//
// Why the result is the same: while the two blocks do not overlap, every slot the
// left list names lies below every slot the right list names, and every slot a list
// names still holds the value it was scanned with, since exchanges touch only slots
// already paired. So the k-th left offset is the slot where the plain left scan
// stops for the k-th time, the k-th right offset likewise, and each pair is the
// plain loop's k-th exchange. Once the blocks would overlap, finish ends the
// loop from where each scan would go on: the first pending offset of a list that
// has one (every slot before it was scanned and passed), or else the first slot
// not scanned.
//
// A block that stops nothing is passed whole. Once one has, its side goes on in
// steps of wide slots, as long as the range leaves room for the four blocks and the
// other side's block: each step passes exactly the blocks that the loop would have
// passed one at a time, and the first step that holds a stop goes back to them.
// The arrangements that defeat the middle-slot pivot spend nearly all their time
// in these steps, one long scan over the range per call.
static int32_t blockpartition(int32_t l, int32_t r)
{
	assert(l <= r);
	if (isleaf(l, r))
		return leafpartition(l, r);
	if (r - l + 1 < 2 * block)
		return finish(l, r, pivot(l, r));
	int32_t p = pivot(l, r);
	uint8_t offl[block], offr[block];
	int32_t nl = 0, nr = 0;  // offsets pending in each list
	int32_t sl = 0;          // the first pending left offset; the right list is used from its end
	int32_t lo = l, hi = r;  // the left block is lo..lo+block-1, the right one hi-block+1..hi

	while (hi - lo + 1 >= 2 * block) {
		if (nl == 0) {
			sl = 0;
			if (nostop(d + lo, block, p, leftscan)) {
				lo += block;
				while (hi - lo + 1 >= wide + block && nostop(d + lo, wide, p, leftscan))
					lo += wide;
				continue;
			}
			nl = stops(d + lo, p, offl, leftscan);
		}
		if (nr == 0) {
			if (nostop(d + hi - block + 1, block, p, rightscan)) {
				hi -= block;
				while (hi - lo + 1 >= wide + block && nostop(d + hi - wide + 1, wide, p, rightscan))
					hi -= wide;
				continue;
			}
			nr = stops(d + hi - block + 1, p, offr, rightscan);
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
	return finish(lo, hi, p);
}

// The slots from s on whose value is above the next one's: bit i where s[i] > s[i + 1],
// from the right scan's compare of the vector at s with the one a slot on.
static inline unsigned descents(const int32_t* s)
{
	return passmask(load(s), load(s + 1), rightscan);
}

static_assert(ascendingmin >= 2 * lanes + 1, "a range looked at holds a vector of pairs at each end");

// The kernel's ascending test (kernels.h): no slot of l..r - 1 holds a value above
// the next one's. The pairs at both ends first, one vector each: a range that is
// not in order is most often out of order at either end (random values at the first
// pair of all, organ pipes at the right end), and is then given up after two
// compares. The rest from the left, 32 pairs a test of the masks, ended at the first
// descent; the last vector overlaps the one before it where the count is not whole
// vectors.
static bool ascending(int32_t l, int32_t r)
{
	assert(r - l + 1 >= ascendingmin);
	const int32_t* s = d + l;
	const int32_t last = r - l - lanes;  // the last vector of pairs ends at the pair r - 1, r
	if ((descents(s) | descents(s + last)) != 0)
		return false;
	int32_t k = lanes;
	for (; k + 32 <= last; k += 32) {
		unsigned m = 0;
		for (int32_t j = 0; j < 32; j += lanes)
			m |= descents(s + k + j);
		if (m != 0)
			return false;
	}
	for (; k < last; k += lanes)
		if (descents(s + k) != 0)
			return false;
	return true;
}
