// Fuzzes the sort core on arbitrary tables and ranges, with each kernel of the
// list that the processor runs. partition must leave exactly the table and split point of the
// plain loop (oracle.h), quicksort must leave the range sorted (which, for a
// permutation of the same values, is the table std::sort leaves), and neither may
// read or write a slot outside the range: during each call every other slot of d is
// poisoned, so AddressSanitizer stops the run at the first touch, and the slots are
// compared afterwards as well.
//
// Input: one byte choosing how wide the values are, two bytes each for l and r,
// then the values of slots 1, 2, ... Narrow values give many repeats, which are
// where Hoare's scans are easiest to get wrong; wide ones reach both ends of the range.
// partition is called on the range whatever its length, so that every path of a
// kernel is reached, also those of 8 slots or fewer that quicksort leaves to its own
// recursion: the plain loop, its closed form for two slots, the masks of the stops
// (9 to 64 slots, whose last vector ends at r), the lists and the blocks. The seeds
// named masks-*, lists-* and two-slots start the fuzzer on them. The kernel's
// ascending test is held to std::is_sorted on each range long enough for it.

#include "core/sort.h"
#include "core/kernels.h"
#include "oracle/oracle.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

const int32_t slots = 4096;
// AddressSanitizer poisons memory in aligned groups of 8 bytes; the range starts
// at an even slot of a table aligned to 8, so the slot just before it is poisoned too.
alignas(8) int32_t d[slots];

namespace {

const int32_t fence = 0x5a5a5a5a;

// Poisons every slot of d outside l..r; an empty range (l > r) poisons them all.
void guard(int32_t l, int32_t r)
{
	if (l > r) {
		ASAN_POISON_MEMORY_REGION(d, sizeof d);
		return;
	}
	ASAN_POISON_MEMORY_REGION(d, size_t(l) * sizeof d[0]);
	ASAN_POISON_MEMORY_REGION(d + r + 1, size_t(slots - r - 1) * sizeof d[0]);
}

void unguard()
{
	ASAN_UNPOISON_MEMORY_REGION(d, sizeof d);
}

[[noreturn]] void bad(const char* name, const char* what, int32_t l, int32_t r)
{
	fprintf(stderr, "sort: %s kernel: %s on the range %d..%d\n", name, what, int(l), int(r));
	abort();
}

int32_t value(const uint8_t* p, size_t w)
{
	switch (w) {
	case 1: return int32_t(p[0] % 8) - 4;
	case 2: return int16_t(uint16_t(p[0] | p[1] << 8));
	default: return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const size_t head = 5;
	if (size <= head)
		return 0;
	const size_t widths[] = {1, 2, 4};
	size_t w = widths[data[0] % 3];
	// Room for the values in slots 1.. or 2.., and a fence slot after them.
	int32_t k = int32_t(std::min((size - head) / w, size_t(slots - 3)));
	if (k == 0)
		return 0;
	int32_t l = 1 + int32_t(uint16_t(data[1] | data[2] << 8) % k);
	int32_t r = l + int32_t(uint16_t(data[3] | data[4] << 8) % (k - l + 1));

	// Shifting the whole table by one slot changes nothing of what the core does,
	// and puts l on an even slot.
	int32_t s = l % 2;
	l += s;
	r += s;
	std::fill(d, d + slots, fence);
	for (int32_t i = 1; i <= k; i++)
		d[s + i] = value(data + head + size_t(i - 1) * w, w);
	const std::vector<int32_t> start(d, d + slots);

	std::vector<int32_t> split = start;
	int32_t wj = oraclepartition(split.data(), l, r);
	std::vector<int32_t> sorted = start;
	std::sort(sorted.begin() + l, sorted.begin() + r + 1);
	const bool inorder = std::is_sorted(start.begin() + l, start.begin() + r + 1);

	for (size_t i = 0; i < nkernels; i++) {
		const kernel& kern = kernels[i];
		if (!kern.runs())
			continue;
		usekernel(kern);
		std::copy(start.begin(), start.end(), d);
		if (r - l + 1 >= ascendingmin) {
			guard(l, r);
			bool ascending = kern.code->ascending(l, r);
			unguard();
			if (ascending != inorder)
				bad(kern.name, "the ascending test was wrong", l, r);
		}
		guard(l, r);
		int32_t j = partition(l, r);
		unguard();
		if (j != wj)
			bad(kern.name, "partition returned another split point", l, r);
		if (!std::equal(split.begin(), split.end(), d))
			bad(kern.name, "partition left another table", l, r);

		std::copy(start.begin(), start.end(), d);
		guard(l, r);
		quicksort(l, r);
		unguard();
		if (!std::equal(sorted.begin(), sorted.end(), d))
			bad(kern.name, "quicksort left another table", l, r);
	}

	// Ranges that hold at most one value: nothing may be touched at all.
	guard(1, 0);
	quicksort(l, l - 1);
	quicksort(r, l);
	quicksort(INT32_MAX, INT32_MIN);
	unguard();
	if (!std::equal(sorted.begin(), sorted.end(), d))
		bad("any", "quicksort changed a table it had nothing to sort in", r, l);
	return 0;
}
