// The block partition's environment: what partition-inl.h builds on, the same for
// every kernel. The sizes of its blocks and steps, the bound of the ranges it
// finishes from masks, the table of the set bits of a mask, the two scans, and the
// plain loop's partition of a leaf; with the plain loop (loop.h) and the bit scan
// (cpu/bits.h) that it takes in. Included by the kernels' files alone
// (core/kernels/), outside their namespaces, before each includes partition-inl.h.
#pragma once

#include "kernels.h"
#include "leaves.h"
#include "loop.h"

#include "cpu/bits.h"

#include <cstdint>

// The plain loop's partition of a leaf: two slots in closed form, more by the loop.
// Inline, so that each kernel takes it into its block partition rather than a call.
static inline int32_t leafpartition(int32_t l, int32_t r)
{
	return r - l == 1 ? twoslots(l) : scalarpartition(l, r);
}

// Slots per block. Offsets within a short range fit a byte; of the sizes tried, 64
// came nearest the best (doc/tuning.md).
const int32_t block = 64;
// A short range, or what the blocks leave, has fewer than 2 * block slots, and its
// offsets are listed in bytes.
static_assert(2 * block <= 256, "the offsets of a range left to the lists must fit a byte");

// Slots per step once a block has passed whole: four blocks, enough loads in flight
// to keep the scan at the cache's bandwidth (doc/tuning.md).
const int32_t wide = 4 * block;
static_assert(block % 32 == 0 && wide % 32 == 0, "the no-stop test takes multiples of 32 slots");

// Ranges of leafmax + 1 up to this length, and what the blocks leave of at most
// this length, are finished from two 64-bit masks of their stops, the rest from
// lists: a smaller bound was slower (doc/tuning.md).
const int32_t maskmax = 64;
static_assert(maskmax <= 64, "a range finished from masks has a bit for each slot in 64");

// The set bit positions of each 8-bit mask, one per byte, in the order of the bits,
// and how many there are: the offsets that a vector of eight slots adds to a list of
// stops; and the mask with its eight bits in the opposite order, for a mask of the
// right scan's stops counted from the right. Vectors of four use the first 16
// entries, and vectors of sixteen each half of their mask.
struct bittable {
	uint8_t offs[256][8];
	uint8_t count[256];
	uint8_t reversed[256];
	constexpr bittable() : offs(), count(), reversed()
	{
		for (int m = 0; m < 256; m++)
			for (int b = 0; b < 8; b++)
				if (m >> b & 1) {
					offs[m][count[m]++] = uint8_t(b);
					reversed[m] = uint8_t(reversed[m] | 1 << (7 - b));
				}
	}
};
constexpr bittable bitoffsets;

// The two scans of Hoare's loop: the left one passes values < p and stops at the
// rest, the right one passes values > p.
enum scan {
	leftscan,
	rightscan
};
