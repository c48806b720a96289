// The plain loop: Hoare's partition one slot at a time, as the sort core and every
// kernel run it on the shortest ranges. Included by sort.cpp and, through blocks.h,
// each kernel's file, which each compile it into their own code.
#pragma once

#include "leaves.h"
#include "sort.h"

#include <cassert>
#include <cstdint>

static void exchange(int32_t i, int32_t j)
{
	int32_t t = d[i];
	d[i] = d[j];
	d[j] = t;
}

// The pivot value of l..r: the value of its middle slot, (l + r) / 2.
static int32_t pivot(int32_t l, int32_t r)
{
	return d[(l + r) / 2];
}

// Hoare's scheme: the pivot is a copy of the middle slot's value taken at the start,
// both scans stop on values equal to it, and they go on from where they stopped
// after each exchange. The scans cannot leave l..r: the first pass stops at the
// middle slot at the latest, and every exchange leaves a stopper behind each index.
//
// This is the plain loop, the twin of the kernels: all leave the same table and
// return the same split point for every range. It serves the shortest ranges.
static int32_t scalarpartition(int32_t l, int32_t r)
{
	assert(l <= r);
	int32_t p = pivot(l, r);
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

// The plain loop on the two slots l and l + 1, in closed form. It is still Hoare's
// partition of those two slots, with the same exchange and split: the pivot is d[l],
// so the left scan stops at l at once; the right scan stops at l + 1 exactly when
// d[l + 1] <= d[l], and the two are exchanged, after which both scans stop at once
// and meet at l; otherwise it passes l + 1 and stops at l. Either way the split is l.
static int32_t twoslots(int32_t l)
{
	int32_t a = d[l], b = d[l + 1];
	d[l] = b <= a ? b : a;
	d[l + 1] = b <= a ? a : b;
	return l;
}

// Whether l..r is a leaf: at most leafmax slots (leaves.h).
static bool isleaf(int32_t l, int32_t r)
{
	return r - l < leafmax;
}
