#include "sort.h"

// Hoare's scheme: the pivot is a copy of the middle slot's value taken at the start,
// both scans stop on values equal to it, and they go on from where they stopped
// after each exchange. The scans cannot leave l..r: the first pass stops at the
// middle slot at the latest, and every exchange leaves a stopper behind each index.
int32_t partition(int32_t l, int32_t r)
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
		int32_t t = d[i];
		d[i] = d[j];
		d[j] = t;
	}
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
