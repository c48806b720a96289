// The leaves of quicksort's recursion by table, on x86-64 with AVX2: a range of
// leafmin to leafmax slots whose whole recursion is run in one vector register,
// each part still split as the plain loop splits it. The table holds what the plain
// loop does: its exchanges depend only on which values of a range are below, equal
// to or above its pivot, so that for each length the pattern of those labels names
// the moves and the split. Other processors, and the other kernels, take every leaf
// by the plain loop itself (core/loop.h).
#pragma once

#include <cstdint>

// Leaves, ranges up to this length, are left to the plain loop or the table: on so
// few slots its branches are cheaper than listing the stops, and than masks of them
// (doc/tuning.md); and the table holds a leaf in one register of 8 slots.
constexpr int32_t leafmax = 8;

// The shortest leaf taken by the table: below it the plain loop's branches are
// mispredicted too seldom for the table to gain (doc/tuning.md).
constexpr int32_t leafmin = 5;

// The leaves in a group that the table sorts side by side, the steps of each in
// the same instructions: the chains of steps then overlap, and take little longer
// than those of one.
constexpr int32_t groupsize = 3;

// A leaf: its first and last slot.
struct leafrange {
	int32_t l, r;
};

#if defined(__x86_64__)
// The groupsize leaves of group, each of leafmin to leafmax slots, sorted by the table
// side by side. They are apart, or one is given more than once.
void tableleaves(const leafrange* group);

// One step of a leaf held in the 8 slots from s on, those past the leaf holding
// INT32_MAX: starts marks the first slot of each of its parts and, last, the slot
// past its end. Every part of three slots or more (two at most) is split as the
// plain loop splits it; the first slots of the new parts are added to starts, which
// is returned. For the tests, which hold each step to the plain loop.
uint32_t tableleafstep(int32_t* s, uint32_t starts);
#endif
