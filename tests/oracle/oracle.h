// The plain loop: Hoare's scan-and-exchange loop as it stands, on a table of its
// own. Every faster partition must leave the same table and return the same split
// point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline int32_t oraclepartition(int32_t* t, int32_t l, int32_t r)
{
	int32_t p = t[(l + r) / 2];
	int32_t i = l - 1;
	int32_t j = r + 1;
	for (;;) {
		do
			i++;
		while (t[i] < p);
		do
			j--;
		while (t[j] > p);
		if (i >= j)
			return j;
		int32_t x = t[i];
		t[i] = t[j];
		t[j] = x;
	}
}

// quicksort's recursion over the plain loop on a table of its own: every range
// split, the shorter part sorted first.
inline void oraclequicksort(int32_t* t, int32_t l, int32_t r)
{
	while (l < r) {
		int32_t p = oraclepartition(t, l, r);
		if (p - l < r - p) {
			oraclequicksort(t, l, p);
			l = p + 1;
		} else {
			oraclequicksort(t, p + 1, r);
			r = p;
		}
	}
}

// The arrangement of slots 1..n that makes the middle slot's value the smallest of
// every range quicksort meets (2 4 1 3 5 for five values), or with largest set, the
// largest. It is built by running the splits on labels: each range's middle label
// gets the next value from its end, and the one exchange that follows is replayed.
inline std::vector<int32_t> adversary(int32_t n, bool largest)
{
	std::vector<int32_t> lab(size_t(n) + 1), val(size_t(n) + 1);
	for (int32_t k = 1; k <= n; k++)
		lab[size_t(k)] = k;
	if (!largest) {
		for (int32_t l = 1; l < n; l++) {
			int32_t m = (l + n) / 2;
			val[size_t(lab[size_t(m)])] = l;
			std::swap(lab[size_t(l)], lab[size_t(m)]);
		}
		val[size_t(lab[size_t(n)])] = n;
	} else {
		for (int32_t r = n; r > 1; r--) {
			int32_t m = (1 + r) / 2;
			val[size_t(lab[size_t(m)])] = r;
			std::swap(lab[size_t(m)], lab[size_t(r)]);
		}
		val[size_t(lab[1])] = 1;
	}
	return std::vector<int32_t>(val.begin() + 1, val.end());
}
