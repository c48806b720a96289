// quicksort against std::sort and against the plain loop (oracle.h), on the
// file sorter's full table of 131071 values in eight arrangements; quicksort as the
// programs run it (the kernel chosen for this processor) and with each kernel. Every
// iteration copies the arrangement into the table first; the copy is the same for
// all of them. The random arrangements come fresh: each iteration takes the next of
// tables drawn apart, so that no figure is one the branch predictor has learned.
//
// Each run also reports how many comparisons the splits take; on the two
// adversarial arrangements a bare AVX2 scan over the same ranges (bound/...) gives
// the rate at which the cache can feed them: no partition can compare faster.
//
// The paths of short ranges, which quicksort's recursion reaches only inside whole
// sorts: short/PATH/ARRANGEMENT/LENGTH partitions the table cut into ranges of one
// length, each range once an iteration, by the plain loop or by a kernel of the
// list; items per second are ranges partitioned; short/copy is the copy of the
// values into the table alone, which each of them includes.
//
// Built with SORT_BENCH_BASELINE defined, over the core of an earlier commit
// (bench/measure.py), it measures quicksort alone on the same arrangements: that
// needs nothing of the core but sort.h, whatever the kernels' list then was.

#if !defined(SORT_BENCH_BASELINE)
#include "core/kernels.h"
#include "core/leaves.h"
#include "cpu/cpu.h"
#endif
#include "core/sort.h"
#include "oracle/oracle.h"

#include <benchmark/benchmark.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <random>
#include <string>
#include <vector>

const int32_t cap = 131071;
int32_t d[cap + 1];

namespace {

// The arrangements of the table, each from a function of its own. scan says how the
// bare scan (bound/...) reads the ranges of an adversarial one: 1 upward, as the left
// scan does when each range's middle value is the largest, -1 downward; 0 for none.
std::vector<int32_t> randomvalues(uint32_t seed = 131071, size_t n = cap)
{
	std::mt19937 rng(seed);
	std::vector<int32_t> v(n);
	for (int32_t& x : v)
		x = int32_t(rng());
	return v;
}

std::vector<int32_t> fewvalues(uint32_t seed = 131071)
{
	std::mt19937 rng(seed);
	std::vector<int32_t> v(cap);
	for (int32_t& x : v)
		x = int32_t(rng() % 16);
	return v;
}

std::vector<int32_t> sortedvalues()
{
	std::vector<int32_t> v(cap);
	for (int32_t k = 0; k < cap; k++)
		v[size_t(k)] = k;
	return v;
}

std::vector<int32_t> reversedvalues()
{
	std::vector<int32_t> v(cap);
	for (int32_t k = 0; k < cap; k++)
		v[size_t(k)] = cap - k;
	return v;
}

// Sorted values with 1 % of the slots exchanged in pairs drawn at random.
std::vector<int32_t> nearlysorted(uint32_t seed = 131071)
{
	std::mt19937 rng(seed);
	std::vector<int32_t> v = sortedvalues();
	for (int32_t k = 0; k < cap / 200; k++)
		std::swap(v[rng() % cap], v[rng() % cap]);
	return v;
}

// Ascending to the middle and descending after it.
std::vector<int32_t> organpipe()
{
	std::vector<int32_t> v(cap);
	for (int32_t k = 0; k < cap; k++)
		v[size_t(k)] = k < cap / 2 ? k : cap - 1 - k;
	return v;
}

std::vector<int32_t> smallestfirst() { return adversary(cap, false); }
std::vector<int32_t> largestfirst() { return adversary(cap, true); }

std::vector<int32_t> firstrandom() { return randomvalues(); }
std::vector<int32_t> firstfew() { return fewvalues(); }
std::vector<int32_t> firstnearly() { return nearlysorted(); }

// How many tables a random arrangement cycles through, each drawn with a seed of
// its own: 8 MiB of values, which no predictor holds.
const uint32_t freshtables = 16;

struct shape {
	const char* name;
	std::vector<int32_t> (*make)();
	int scan;
	std::vector<int32_t> (*draw)(uint32_t seed);  // the fresh tables, or nullptr: make's alone
};

std::vector<int32_t> drawrandom(uint32_t seed) { return randomvalues(seed); }

const shape shapes[] = {
	{"random", firstrandom, 0, drawrandom},
	{"few", firstfew, 0, fewvalues},
	{"sorted", sortedvalues, 0, nullptr},
	{"reversed", reversedvalues, 0, nullptr},
	{"adversary_smallest", smallestfirst, -1, nullptr},
	{"adversary_largest", largestfirst, 1, nullptr},
	{"nearly", firstnearly, 0, nearlysorted},
	{"organ", organpipe, 0, nullptr},
};
const int nshapes = int(sizeof shapes / sizeof shapes[0]);

// The comparisons of the plain loop over a sort of v: a call on l..r moves its two
// indices from l - 1 and r + 1 until they meet or cross by one, one comparison a
// step, so r - l + 3 of them or, when they meet, r - l + 2; counted as the latter.
// The splits are found by partition, whose splits are the plain loop's: the plain
// loop itself takes some 5 s on each adversarial arrangement, in every run.
int64_t countsort(int32_t l, int32_t r)
{
	int64_t c = 0;
	while (l < r) {
		c += r - l + 2;
		int32_t p = partition(l, r);
		if (p - l < r - p) {
			c += countsort(l, p);
			l = p + 1;
		} else {
			c += countsort(p + 1, r);
			r = p;
		}
	}
	return c;
}

double comparisons(int k, const std::vector<int32_t>& v)
{
	static double known[nshapes];
	if (known[k] > 0)
		return known[k];
	std::copy(v.begin(), v.end(), d + 1);
	return known[k] = double(countsort(1, cap));
}

// The sorters, each sorting the whole table.
void sortquick() { quicksort(1, cap); }
#if !defined(SORT_BENCH_BASELINE)
void sortstd()
{
	std::sort(d + 1, d + cap + 1);
}
void sortscalar() { oraclequicksort(d, 1, cap); }
#endif

struct sorter {
	const char* name;
	void (*sort)();
};

const sorter sorters[] = {
	{"quicksort", sortquick},
#if !defined(SORT_BENCH_BASELINE)
	{"std::sort", sortstd},
	{"plainloop", sortscalar},
#endif
};

// One sort by a sorter, with the kernel chosen as it stands.
void sorts(benchmark::State& st, int k, const sorter& s)
{
	std::vector<int32_t> v = shapes[k].make();
	st.counters["comparisons"] = comparisons(k, v);
	std::vector<std::vector<int32_t>> tables = {v};
	if (shapes[k].draw)
		for (uint32_t t = 1; t < freshtables; t++)
			tables.push_back(shapes[k].draw(131071 + t));
	size_t next = 0;
	for (auto _ : st) {
		const std::vector<int32_t>& t = tables[next];
		next = next + 1 < tables.size() ? next + 1 : 0;
		std::copy(t.begin(), t.end(), d + 1);
		s.sort();
		benchmark::DoNotOptimize(d);
		benchmark::ClobberMemory();
	}
	if (!std::is_sorted(d + 1, d + cap + 1))
		st.SkipWithError("not sorted");
}

#if !defined(SORT_BENCH_BASELINE)
// One sort: quicksort with one kernel of the list (each kernel is measured under
// its name).
void withkernel(benchmark::State& st, int k, const kernel& with)
{
	if (!with.runs()) {
		st.SkipWithError("this processor does not run this kernel");
		return;
	}
	int32_t (*saved)(int32_t, int32_t) = chosenpartition;
	decltype(chosensortgroup) savedsortgroup = chosensortgroup;
	decltype(chosenascending) savedascending = chosenascending;
	usekernel(with);
	sorts(st, k, sorters[0]);
	chosenpartition = saved;
	chosensortgroup = savedsortgroup;
	chosenascending = savedascending;
}

// The short ranges: the table, in 16384 slots that stay in the cache, cut into
// ranges of len slots from slot 1 on, each partitioned once an iteration after the
// values are copied in (the same for every path); with is the kernel, or nullptr
// for the plain loop. Each iteration copies the next 16384 of a pool of 4 Mi random
// values, 256 parts, so that the branch predictor cannot learn the ranges, as it
// did of one set of values repeated, and of the 7 parts of one table cycled (the
// plain loop on random ranges of 9 slots then took half the time it takes in a
// sort, and the kernels on ranges of 16 slots 0.6 of it).
const int32_t shortslots = 16384;
const int32_t poolparts = 256;
const int32_t shortlengths[] = {2, 3, 4, 6, 8, 9, 12, 16, 24, 32, 48, 64, 65, 96, 127, 128};
static_assert(cap / shortslots >= 4, "the sorted short ranges come from several parts of the table's values");

// The values the short ranges and the leaves take: the pool of random ones, or the
// sorted table.
std::vector<int32_t> shortvalues(bool sorted)
{
	return sorted ? sortedvalues() : randomvalues(36, size_t(poolparts) * shortslots);
}

void runshort(benchmark::State& st, const kernel* with, bool sorted, int32_t len)
{
	const std::vector<int32_t> v = shortvalues(sorted);
	const int32_t parts = int32_t(v.size()) / shortslots;
	int32_t part = 0;
	auto copy = [&] {
		std::copy(v.begin() + part * shortslots, v.begin() + (part + 1) * shortslots, d + 1);
		part = part + 1 < parts ? part + 1 : 0;
	};
	if (len == 0) {
		// The copy alone, which run.sh takes off the others.
		for (auto _ : st) {
			copy();
			benchmark::ClobberMemory();
		}
		return;
	}
	if (with && !with->runs()) {
		st.SkipWithError("this processor does not run this kernel");
		return;
	}
	int32_t ranges = shortslots / len;
	for (auto _ : st) {
		copy();
		int32_t sum = 0;
		for (int32_t l = 1; l + len - 1 <= shortslots; l += len)
			sum += with ? with->code->partition(l, l + len - 1) : oraclepartition(d, l, l + len - 1);
		benchmark::DoNotOptimize(sum);
		benchmark::ClobberMemory();
	}
	st.SetItemsProcessed(int64_t(st.iterations()) * ranges);
}

// The leaves of the sort, which the whole sorts reach only among all else:
// leaves/PATH/ARRANGEMENT/LENGTH cuts the same 16384 slots of fresh values into ranges of
// len slots, each sorted once an iteration: by the plain recursion (plain), as
// quicksort finishes a range of at most 8 slots without a call of partition, or
// by the table (table, leaves.h), groupsize ranges side by side, as quicksort gives
// it its leaves. Items per second are ranges sorted, the copy of the values included.
void runleaves(benchmark::State& st, bool table, bool sorted, int32_t len)
{
	const std::vector<int32_t> v = shortvalues(sorted);
	const int32_t parts = int32_t(v.size()) / shortslots;
	int32_t part = 0;
	decltype(chosensortgroup) savedsortgroup = chosensortgroup;
	chosensortgroup = nullptr;
	for (auto _ : st) {
		std::copy(v.begin() + part * shortslots, v.begin() + (part + 1) * shortslots, d + 1);
		part = part + 1 < parts ? part + 1 : 0;
		const int32_t groupslots = groupsize * len;
		if (table) {
#if defined(__x86_64__)
			for (int32_t l = 1; l + groupslots - 1 <= shortslots; l += groupslots) {
				leafrange group[groupsize];
				for (int32_t i = 0; i < groupsize; i++)
					group[i] = {l + i * len, l + (i + 1) * len - 1};
				tableleaves(group);
			}
#endif
		} else {
			for (int32_t l = 1; l + groupslots - 1 <= shortslots; l += len)
				quicksort(l, l + len - 1);
		}
		benchmark::ClobberMemory();
	}
	chosensortgroup = savedsortgroup;
	st.SetItemsProcessed(int64_t(st.iterations()) * (shortslots / (groupsize * len) * groupsize));
}

#if defined(__x86_64__)
// Whether the processor runs the AVX2 kernel of the list.
bool avx2runs()
{
	for (size_t i = 0; i < nkernels; i++)
		if (std::string(kernels[i].name) == "avx2")
			return kernels[i].runs();
	return false;
}

AVX2_BEGIN
// Whether any value of the len slots from s on (a multiple of 32) is >= p: the
// no-stop test of the AVX2 kernel with nothing around it.
bool anystop(const int32_t* s, int32_t len, __m256i pv)
{
	const __m256i* v = reinterpret_cast<const __m256i*>(s);
	__m256i a0 = _mm256_loadu_si256(v), a1 = _mm256_loadu_si256(v + 1);
	__m256i a2 = _mm256_loadu_si256(v + 2), a3 = _mm256_loadu_si256(v + 3);
	for (int32_t k = 4; k < len / 8; k += 4) {
		a0 = _mm256_max_epi32(a0, _mm256_loadu_si256(v + k));
		a1 = _mm256_max_epi32(a1, _mm256_loadu_si256(v + k + 1));
		a2 = _mm256_max_epi32(a2, _mm256_loadu_si256(v + k + 2));
		a3 = _mm256_max_epi32(a3, _mm256_loadu_si256(v + k + 3));
	}
	__m256i m = _mm256_max_epi32(_mm256_max_epi32(a0, a1), _mm256_max_epi32(a2, a3));
	return _mm256_movemask_epi8(_mm256_cmpgt_epi32(pv, m)) != -1;
}

// The scans of the adversarial sorts without their partitions: every range of the
// sort, slots 1..r for r from 131071 down, read upward (the left scan), or
// l..131071 for l from 1 up, read downward (the right scan), in 256 slots a step
// as the kernel passes them.
void bound(benchmark::State& st, const shape& a)
{
	const int32_t step = 256;
	double slots = 0;
	for (int32_t len = cap; len > 1; len--)
		slots += len / step * step;
	st.counters["comparisons"] = slots;
	if (!avx2runs()) {
		st.SkipWithError("this processor has no AVX2");
		return;
	}
	std::vector<int32_t> v = a.make();
	std::copy(v.begin(), v.end(), d + 1);
	__m256i pv = _mm256_set1_epi32(cap + 1);
	for (auto _ : st) {
		int stops = 0;
		for (int32_t len = cap; len > 1; len--) {
			if (a.scan > 0)
				for (int32_t k = 0; k + step <= len; k += step)
					stops += anystop(d + 1 + k, step, pv);
			else
				for (int32_t k = len - step; k >= 0; k -= step)
					stops += anystop(d + cap - len + 1 + k, step, pv);
		}
		benchmark::DoNotOptimize(stops);
	}
}
AVX2_END
#endif

#endif

int reg = [] {
	for (int k = 0; k < nshapes; k++) {
		for (const sorter& s : sorters)
			benchmark::RegisterBenchmark((std::string(s.name) + "/" + shapes[k].name).c_str(),
			                             [k, &s](benchmark::State& st) { sorts(st, k, s); })
				->Unit(benchmark::kMillisecond);
#if !defined(SORT_BENCH_BASELINE)
		for (size_t i = 0; i < nkernels; i++)
			benchmark::RegisterBenchmark((std::string(kernels[i].name) + "/" + shapes[k].name).c_str(),
			                             [k, i](benchmark::State& st) { withkernel(st, k, kernels[i]); })
				->Unit(benchmark::kMillisecond);
#if defined(__x86_64__)
		if (shapes[k].scan != 0)
			benchmark::RegisterBenchmark((std::string("bound/") + shapes[k].name).c_str(),
			                             [k](benchmark::State& st) { bound(st, shapes[k]); })
				->Unit(benchmark::kMillisecond);
#endif
#endif
	}
#if !defined(SORT_BENCH_BASELINE)
	benchmark::RegisterBenchmark("short/copy", [](benchmark::State& st) { runshort(st, nullptr, false, 0); });
	for (bool sorted : {false, true})
		for (int32_t len : shortlengths) {
			std::string tail = std::string(sorted ? "sorted/" : "random/") + std::to_string(len);
			benchmark::RegisterBenchmark(("short/plainloop/" + tail).c_str(),
			                             [sorted, len](benchmark::State& st) { runshort(st, nullptr, sorted, len); });
			for (size_t i = 0; i < nkernels; i++)
				benchmark::RegisterBenchmark(("short/" + std::string(kernels[i].name) + "/" + tail).c_str(),
				                             [sorted, len, i](benchmark::State& st) { runshort(st, &kernels[i], sorted, len); });
		}
	for (bool sorted : {false, true})
		for (int32_t len : {3, 4, 5, 6, 7, 8}) {
			std::string tail = std::string(sorted ? "sorted/" : "random/") + std::to_string(len);
			benchmark::RegisterBenchmark(("leaves/plain/" + tail).c_str(),
			                             [sorted, len](benchmark::State& st) { runleaves(st, false, sorted, len); });
#if defined(__x86_64__)
			if (len >= leafmin && avx2runs())
				benchmark::RegisterBenchmark(("leaves/table/" + tail).c_str(),
				                             [sorted, len](benchmark::State& st) { runleaves(st, true, sorted, len); });
#endif
		}
#endif
	return 0;
}();

}  // namespace

BENCHMARK_MAIN();
