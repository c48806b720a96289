// The AVX-512 kernel's own part of its partition: the pairing of the stops of a
// vector at each end, and the test of the ranges whose ends stop densely, which
// alone take it. Included by avx512.cpp alone, inside its namespace and target
// region, after partition-inl.h, whose finish, stopmask and nostop it uses. No
// include guard, for that reason.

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
// the lists take none: on random ranges of maskmax + 1 to 2 * block - 1 slots it
// took 1.4 times the lists' time (doc/tuning.md).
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
