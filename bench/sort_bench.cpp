// quicksort against std::sort and against the plain scan-and-exchange loop, on the
// file sorter's full table of 131071 values in six arrangements. Every iteration
// copies the arrangement into the table first; the copy is the same for all three.

#include "oracle.h"
#include "sort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

const int32_t cap = 131071;
int32_t d[cap + 1];

namespace {

// The plain twin of quicksort: the same recursion over the plain loop.
void plainsort(int32_t l, int32_t r)
{
	while (l < r) {
		int32_t p = oracle_partition(d, l, r);
		if (p - l < r - p) {
			plainsort(l, p);
			l = p + 1;
		} else {
			plainsort(p + 1, r);
			r = p;
		}
	}
}

std::vector<int32_t> arrangement(int shape)
{
	std::mt19937 rng(131071);
	std::vector<int32_t> v(cap);
	for (int32_t k = 0; k < cap; k++) {
		switch (shape) {
		case 0: v[size_t(k)] = int32_t(rng()); break;
		case 1: v[size_t(k)] = int32_t(rng() % 16); break;
		case 2: v[size_t(k)] = k; break;
		case 3: v[size_t(k)] = cap - k; break;
		}
	}
	if (shape == 4 || shape == 5)
		v = adversary(cap, shape == 5);
	return v;
}

const char* const shapes[] = {"random", "few", "sorted", "reversed", "adversary_smallest", "adversary_largest"};

void run(benchmark::State& st, int shape, int sorter)
{
	std::vector<int32_t> v = arrangement(shape);
	for (auto _ : st) {
		std::copy(v.begin(), v.end(), d + 1);
		if (sorter == 0)
			quicksort(1, cap);
		else if (sorter == 1)
			std::sort(d + 1, d + cap + 1);
		else
			plainsort(1, cap);
		benchmark::DoNotOptimize(d);
		benchmark::ClobberMemory();
	}
	if (!std::is_sorted(d + 1, d + cap + 1))
		st.SkipWithError("not sorted");
}

const char* const sorters[] = {"quicksort", "std::sort", "plain"};

int reg = [] {
	for (int s = 0; s < 6; s++)
		for (int k = 0; k < 3; k++)
			benchmark::RegisterBenchmark((std::string(sorters[k]) + "/" + shapes[s]).c_str(),
			                             [s, k](benchmark::State& st) { run(st, s, k); })
			    ->Unit(benchmark::kMillisecond);
	return 0;
}();

}  // namespace

BENCHMARK_MAIN();
