// The sort core: quicksort over Hoare's partition, in place on the value table d.
#pragma once

#include <cstdint>

// The value table of the program the core is built into. Each sorter defines it
// with its own capacity; values stand in slots 1..n and slot 0 is never used.
extern int32_t d[];

// Rearranges slots l..r around the value of the middle slot and returns the split
// point j: every value in l..j is <= that value and every value in j+1..r is >= it.
int32_t partition(int32_t l, int32_t r);

// Sorts slots l..r into ascending order; returns at once when l >= r.
void quicksort(int32_t l, int32_t r);
