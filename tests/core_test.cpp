// The sort core: the splits of partition, the tables quicksort leaves, and the
// slots around a range that neither may touch, for each kernel; and the choice of
// kernel.

#include "core/kernels.h"
#include "core/sort.h"
#include "oracle/oracle.h"
#include "testutil.h"

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <climits>
#include <random>
#include <tuple>

// The table the core works on, as large as the file sorter's, with one extra slot
// past the end to catch a write beyond the last slot. Aligned so that a range from
// an even slot on starts a group of 8 bytes that AddressSanitizer can poison apart.
const int32_t slots = 131072;
alignas(64) int32_t d[slots + 1];

// Each kernel of the list prints as its name in the test names.
void PrintTo(const kernel& k, std::ostream* os) { *os << k.name; }

namespace {

const int32_t fence = 0x5a5a5a5a;

const kernel* const allkernels = kernels;
const kernel* const endkernels = kernels + nkernels;

// The parameters of a test on each kernel of the list, alone or with each case of
// a table.
auto eachkernel() { return ::testing::ValuesIn(allkernels, endkernels); }

template <class T, size_t N>
auto eachkernelwith(const T (&cases)[N])
{
	return ::testing::Combine(eachkernel(), ::testing::ValuesIn(cases));
}

// A test that runs partition and quicksort with the kernel of its parameter, or of
// the first of its parameters; skipped where the processor cannot run that kernel.
template <class P>
class OnKernel : public ::testing::TestWithParam<P> {
protected:
	void SetUp() override
	{
		const kernel& k = first(this->GetParam());
		if (!k.runs())
			GTEST_SKIP() << "this processor does not run the " << k.name << " kernel";
		saved = chosenpartition;
		savedsortgroup = chosensortgroup;
		savedascending = chosenascending;
		usekernel(k);
	}
	void TearDown() override
	{
		if (saved) {
			chosenpartition = saved;
			chosensortgroup = savedsortgroup;
			chosenascending = savedascending;
		}
	}

private:
	static const kernel& first(const kernel& k) { return k; }
	template <class T>
	static const kernel& first(const std::tuple<kernel, T>& t) { return std::get<0>(t); }
	int32_t (*saved)(int32_t, int32_t) = nullptr;
	void (*savedsortgroup)(const leafrange*) = nullptr;
	bool (*savedascending)(int32_t, int32_t) = nullptr;
};

// Fills slot 1 onward with v and every other slot with a fence value.
void filltable(const std::vector<int32_t>& v)
{
	std::fill(d, d + slots + 1, fence);
	std::copy(v.begin(), v.end(), d + 1);
}

std::vector<int32_t> table(int32_t from, int32_t to)
{
	return std::vector<int32_t>(d + from, d + to + 1);
}

struct Split {
	const char* name;
	std::vector<int32_t> in;  // slots 1, 2, ...
	int32_t l, r;
	int32_t j;
	std::vector<int32_t> out;
};

const Split splits[] = {
	{"PivotLargest", {5, 3, 8, 1, 4}, 1, 5, 4, {5, 3, 4, 1, 8}},
	{"PivotMovesButScansKeepItsValue", {1, 3, 2, 1}, 1, 4, 3, {1, 1, 2, 3}},
	{"FourEqual", {7, 7, 7, 7}, 1, 4, 2, {7, 7, 7, 7}},
	{"FiveEqual", {7, 7, 7, 7, 7}, 1, 5, 3, {7, 7, 7, 7, 7}},
	{"TwoDescending", {2, 1}, 1, 2, 1, {1, 2}},
	{"TwoAscending", {1, 2}, 1, 2, 1, {1, 2}},
	{"ThreeValues", {3, 1, 2}, 1, 3, 1, {1, 3, 2}},
	{"RightPartOfThree", {1, 3, 2}, 2, 3, 2, {1, 2, 3}},
	{"EightDescending", {8, 7, 6, 5, 4, 3, 2, 1}, 1, 8, 4, {1, 2, 3, 4, 5, 6, 7, 8}},
	{"EightAscending", {1, 2, 3, 4, 5, 6, 7, 8}, 1, 8, 4, {1, 2, 3, 4, 5, 6, 7, 8}},
	{"AdversaryFirstSplit", {2, 4, 1, 3, 5}, 1, 5, 1, {1, 4, 2, 3, 5}},
	{"OneSlot", {4, 9, 6}, 3, 3, 3, {4, 9, 6}},
	{"Extremes", {INT32_MAX, INT32_MIN, 0, INT32_MIN, INT32_MAX}, 1, 5, 3, {INT32_MIN, INT32_MIN, 0, INT32_MAX, INT32_MAX}},
};

void PrintTo(const Split& s, std::ostream* os) { *os << s.name; }

class Partition : public OnKernel<std::tuple<kernel, Split>> {};

TEST_P(Partition, SplitAndTable)
{
	const Split& s = std::get<1>(GetParam());
	filltable(s.in);
	EXPECT_EQ(partition(s.l, s.r), s.j);
	EXPECT_EQ(table(1, int32_t(s.in.size())), s.out);
	EXPECT_EQ(d[0], fence);
	EXPECT_EQ(d[s.in.size() + 1], fence);
}

INSTANTIATE_TEST_SUITE_P(Cases, Partition, eachkernelwith(splits), pairnamed);

struct Sort {
	const char* name;
	std::vector<int32_t> in;
	int32_t l, r;
	std::vector<int32_t> out;  // slots 1, 2, ... afterwards
};

const Sort sorts[] = {
	{"Five", {5, 3, 8, 1, 4}, 1, 5, {1, 3, 4, 5, 8}},
	{"Adversary", {2, 4, 1, 3, 5}, 1, 5, {1, 2, 3, 4, 5}},
	{"ThreeValues", {3, 1, 2}, 1, 3, {1, 2, 3}},
	{"OneSlot", {2, 1}, 1, 1, {2, 1}},
	{"EmptyRange", {2, 1}, 1, 0, {2, 1}},
	{"ReversedBounds", {3, 2, 1}, 3, 1, {3, 2, 1}},
	{"InnerRangeOnly", {9, 3, 1, 2, 0}, 2, 4, {9, 1, 2, 3, 0}},
	{"Negatives", {-5, 3, -1, 0}, 1, 4, {-5, -1, 0, 3}},
	{"Extremes", {-5, INT32_MAX, INT32_MIN, 0, 3, -1}, 1, 6, {INT32_MIN, -5, -1, 0, 3, INT32_MAX}},
	{"Repeats", {2, 2, 1, 2}, 1, 4, {1, 2, 2, 2}},
};

void PrintTo(const Sort& s, std::ostream* os) { *os << s.name; }

class Quicksort : public OnKernel<std::tuple<kernel, Sort>> {};

TEST_P(Quicksort, Table)
{
	const Sort& s = std::get<1>(GetParam());
	filltable(s.in);
	quicksort(s.l, s.r);
	EXPECT_EQ(table(1, int32_t(s.in.size())), s.out);
	EXPECT_EQ(d[0], fence);
	EXPECT_EQ(d[s.in.size() + 1], fence);
}

INSTANTIATE_TEST_SUITE_P(Cases, Quicksort, eachkernelwith(sorts), pairnamed);

// Random ranges of many shapes; partition must agree with the plain loop exactly.
class PlainLoopSplits : public OnKernel<kernel> {};

TEST_P(PlainLoopSplits, SameTableAndSplitOnRandomRanges)
{
	std::mt19937 rng(20261231);
	std::vector<int32_t> want(slots + 1);
	for (int round = 0; round < 4000; round++) {
		int32_t len = round % 3 == 0 ? int32_t(rng() % 4000) + 1 : int32_t(rng() % 64) + 1;
		int32_t l = int32_t(rng() % 50) + 1;
		int32_t r = l + len - 1;
		int shape = round % 5;
		int32_t span = round % 2 ? INT32_MAX : 4;
		std::fill(d, d + slots + 1, fence);
		for (int32_t k = l; k <= r; k++) {
			if (shape == 0)
				d[k] = int32_t(rng());
			else if (shape == 1)
				d[k] = int32_t(rng() % 3) - 1;  // few distinct values
			else if (shape == 2)
				d[k] = k;
			else if (shape == 3)
				d[k] = -k;
			else
				d[k] = int32_t(int64_t(rng()) % span) - span / 2;
		}
		std::copy(d, d + r + 2, want.begin());
		int32_t wj = oraclepartition(want.data(), l, r);
		int32_t j = partition(l, r);
		ASSERT_EQ(j, wj) << "range " << l << ".." << r << ", shape " << shape;
		ASSERT_TRUE(std::equal(d, d + r + 2, want.begin())) << "range " << l << ".." << r << ", shape " << shape;
	}
}

// Every length from 1 to 700 at three alignments, so that each edge between the
// plain loop, the masks, the lists, the blocks and the wide steps is met, and every
// way a block can end: full of stops, empty of them, or with stops left over on one
// side only; the splits with no exchange at all, or one after a scan over the
// whole range; and long runs that pass, cut short by a stop anywhere.
TEST_P(PlainLoopSplits, SameTableAndSplitAtEveryLength)
{
	std::mt19937 rng(300);
	std::vector<int32_t> want(slots + 1);
	for (int32_t len = 1; len <= 700; len++)
		for (int32_t l = 1; l <= 3; l++)
			for (int shape = 0; shape < 9; shape++) {
				int32_t r = l + len - 1;
				std::fill(d, d + r + 2, fence);
				if (shape == 5 || shape == 6) {
					std::vector<int32_t> v = adversary(len, shape == 6);
					std::copy(v.begin(), v.end(), d + l);
				}
				for (int32_t k = l; k <= r; k++) {
					if (shape == 0)
						d[k] = int32_t(rng() % 3);  // few distinct values
					else if (shape == 1)
						d[k] = rng() % 16 == 0;  // a sparse few of the larger value
					else if (shape == 2)
						d[k] = rng() % 16 != 0;  // a sparse few of the smaller one
					else if (shape == 3)
						d[k] = (k - l) / 37 % 5;  // runs, rising
					else if (shape == 4)
						d[k] = int32_t(rng());
					else if (shape == 7 || shape == 8)
						d[k] = k;  // ascending: no exchange, the split at the middle
				}
				if (shape == 8) {
					// One stop for each scan at a random slot of the runs they pass.
					d[l + int32_t(rng() % uint32_t(len))] = INT32_MAX;
					d[l + int32_t(rng() % uint32_t(len))] = INT32_MIN;
				}
				std::copy(d, d + r + 2, want.begin());
				int32_t wj = oraclepartition(want.data(), l, r);
				int32_t j = partition(l, r);
				ASSERT_EQ(j, wj) << "range " << l << ".." << r << ", shape " << shape;
				ASSERT_TRUE(std::equal(d, d + r + 2, want.begin()))
					<< "range " << l << ".." << r << ", shape " << shape;
			}
}

INSTANTIATE_TEST_SUITE_P(Kernels, PlainLoopSplits, eachkernel(), named);

// The paths of short ranges, at every length around the edges between them: the
// plain loop up to 8 slots (and its closed form for two), the masks of the stops
// from 9 to 64, the lists up to 127, the blocks from 128; on a table of
// arrangements, at four places in the table. Where AddressSanitizer runs, every
// slot outside the range is poisoned for the call, so that a read outside it (the
// masks' last vector, which ends at the range's last slot, reading on) stops the
// test; elsewhere the fences are compared afterwards.
struct ShortShape {
	const char* name;
	int32_t (*value)(int32_t k, int32_t len, std::mt19937& rng);  // slot k of 0..len-1
	int draws;                                                    // ranges drawn at each length and place
};

const ShortShape shortshapes[] = {
	{"Random", [](int32_t, int32_t, std::mt19937& g) { return int32_t(g()); }, 24},
	{"FourValues", [](int32_t, int32_t, std::mt19937& g) { return int32_t(g() % 4); }, 24},
	{"SmallSigned", [](int32_t, int32_t, std::mt19937& g) { return int32_t(g() % 7) - 3; }, 24},
	{"Extremes",
         [](int32_t, int32_t, std::mt19937& g) {
		 const int32_t v[] = {INT32_MIN, INT32_MIN + 1, -1, 0, INT32_MAX - 1, INT32_MAX};
		 return v[g() % 6];
	 },
         24},
	{"SparseLarger", [](int32_t, int32_t, std::mt19937& g) { return int32_t(g() % 16 == 0); }, 8},
	{"AllEqual", [](int32_t, int32_t, std::mt19937&) { return int32_t(7); }, 1},
	{"Ascending", [](int32_t k, int32_t, std::mt19937&) { return k; }, 1},
	{"Descending", [](int32_t k, int32_t len, std::mt19937&) { return len - k; }, 1},
	{"OrganPipe", [](int32_t k, int32_t len, std::mt19937&) { return std::min(k, len - 1 - k); }, 1},
	{"PivotSmallest", [](int32_t k, int32_t len, std::mt19937&) { return adversary(len, false)[size_t(k)]; }, 1},
	{"PivotLargest", [](int32_t k, int32_t len, std::mt19937&) { return adversary(len, true)[size_t(k)]; }, 1},
};

void PrintTo(const ShortShape& s, std::ostream* os) { *os << s.name; }

// Poisons every slot of d but l..r (l even) while it lives.
class OnlyRange {
public:
	OnlyRange(int32_t l, int32_t r)
	{
		ASAN_POISON_MEMORY_REGION(d, size_t(l) * sizeof d[0]);
		ASAN_POISON_MEMORY_REGION(d + r + 1, size_t(slots - r) * sizeof d[0]);
	}
	~OnlyRange() { ASAN_UNPOISON_MEMORY_REGION(d, sizeof d); }
	OnlyRange(const OnlyRange&) = delete;
	OnlyRange& operator=(const OnlyRange&) = delete;
};

class ShortRanges : public OnKernel<std::tuple<kernel, ShortShape>> {};

TEST_P(ShortRanges, PlainLoopSplitsAndSortedTables)
{
	const ShortShape& sh = std::get<1>(GetParam());
	std::mt19937 rng(64);
	std::vector<int32_t> want(slots + 1), sorted(slots + 1);
	for (int32_t len = 1; len <= 140; len++)
		for (int32_t l : {2, 4, 14, 1000})
			for (int draw = 0; draw < sh.draws; draw++) {
				int32_t r = l + len - 1;
				std::fill(d, d + r + 2, fence);
				for (int32_t k = 0; k < len; k++)
					d[l + k] = sh.value(k, len, rng);
				std::copy(d, d + r + 2, want.begin());
				std::copy(d, d + r + 2, sorted.begin());
				int32_t wj = oraclepartition(want.data(), l, r);
				std::sort(sorted.begin() + l, sorted.begin() + r + 1);
				int32_t j;
				{
					OnlyRange only(l, r);
					j = partition(l, r);
				}
				ASSERT_EQ(j, wj) << "range " << l << ".." << r << ", draw " << draw;
				ASSERT_TRUE(std::equal(d, d + r + 2, want.begin())) << "range " << l << ".." << r << ", draw " << draw;
				for (int32_t k = 0; k < len; k++)
					d[l + k] = sh.value(k, len, rng);
				std::copy(d + l, d + r + 1, sorted.begin() + l);
				std::sort(sorted.begin() + l, sorted.begin() + r + 1);
				{
					OnlyRange only(l, r);
					quicksort(l, r);
				}
				ASSERT_TRUE(std::equal(d, d + r + 2, sorted.begin()))
					<< "quicksort on " << l << ".." << r << ", draw " << draw;
			}
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShortRanges, eachkernelwith(shortshapes), pairnamed);

// The in-order finish (core/sort.cpp): the kernels' ascending tests compare every
// pair, and quicksort leaves a range only where it is in order, found at the leaves
// it looks at, at the ranges it looks at whole or at both.
class InOrder : public OnKernel<kernel> {};

// Every length from ascendingmin to 400 (the vectors' tails of every length) at
// two alignments: in order with repeats, and with the two slots of one pair
// exchanged, at each pair in turn. The test may read no slot outside the range.
TEST_P(InOrder, AscendingTestComparesEveryPair)
{
	bool (*ascending)(int32_t, int32_t) = GetParam().code->ascending;
	for (int32_t len = ascendingmin; len <= 400; len++)
		for (int32_t l : {2, 6}) {
			int32_t r = l + len - 1;
			OnlyRange only(l, r);
			for (int32_t k = 0; k < len; k++)
				d[l + k] = k / 3 - 50;
			ASSERT_TRUE(ascending(l, r)) << "repeats in order, range " << l << ".." << r;
			for (int32_t k = 0; k < len; k++)
				d[l + k] = k;
			ASSERT_TRUE(ascending(l, r)) << "range " << l << ".." << r;
			for (int32_t at = l; at < r; at++) {
				std::swap(d[at], d[at + 1]);
				ASSERT_FALSE(ascending(l, r)) << "slots " << at << " and " << at + 1 << " exchanged in " << l << ".." << r;
				std::swap(d[at], d[at + 1]);
			}
		}
}

// Tables in order but for one pair of neighbours exchanged, at each pair in turn:
// lengths whose recursion reaches leaves in order beside the one that is not, and
// lengths looked at whole, at each end and between; at two alignments, every
// slot outside the range untouched.
TEST_P(InOrder, QuicksortSortsTheOnePairOutOfOrder)
{
	std::vector<int32_t> lengths;
	for (int32_t len = 2; len <= 48; len++)
		lengths.push_back(len);
	for (int32_t len : {96, 127, 128, 129, 200, 255, 256, 257, 600, 1100})
		lengths.push_back(len);
	for (int32_t len : lengths)
		for (int32_t l : {2, 4})
			for (int32_t at = 0; at + 1 < len; at++) {
				int32_t r = l + len - 1;
				std::fill(d, d + r + 2, fence);
				for (int32_t k = 0; k < len; k++)
					d[l + k] = k;
				std::swap(d[l + at], d[l + at + 1]);
				{
					OnlyRange only(l, r);
					quicksort(l, r);
				}
				for (int32_t k = 0; k < len; k++)
					ASSERT_EQ(d[l + k], k) << "slot " << l + k << " of " << l << ".." << r << ", pair at " << at;
				ASSERT_EQ(d[l - 1], fence);
				ASSERT_EQ(d[r + 1], fence);
			}
}

// The same sorts in order through leaves and ranges alike: a sorted table of
// 131071 values with one pair of neighbours exchanged, at a spread of places
// through it, and tables in order that quicksort must leave as they stand.
TEST_P(InOrder, WholeTables)
{
	const int32_t n = 131071;
	std::vector<int32_t> want(static_cast<size_t>(n));
	for (int32_t k = 0; k < n; k++)
		want[size_t(k)] = k;
	for (int32_t at = 1; at < n; at += 997) {
		filltable(want);
		std::swap(d[at], d[at + 1]);
		quicksort(1, n);
		ASSERT_EQ(table(1, n), want) << "pair at " << at;
	}
	std::vector<int32_t> repeats(static_cast<size_t>(n));
	for (int32_t k = 0; k < n; k++)
		repeats[size_t(k)] = k / 1000 - 60;
	filltable(repeats);
	quicksort(1, n);
	EXPECT_EQ(table(1, n), repeats);
	EXPECT_EQ(d[0], fence);
	EXPECT_EQ(d[n + 1], fence);
}

INSTANTIATE_TEST_SUITE_P(Kernels, InOrder, eachkernel(), named);

// Random tables sort to the same table std::sort makes, within the range only.
class QuicksortRandom : public OnKernel<kernel> {};

TEST_P(QuicksortRandom, MatchesStdSort)
{
	std::mt19937 rng(7);
	for (int32_t len : {2, 3, 10, 100, 1000, 131071}) {
		std::vector<int32_t> v(static_cast<size_t>(len));
		for (auto& x : v)
			x = int32_t(rng()) % (len / 2 + 1);
		filltable(v);
		quicksort(1, len);
		std::sort(v.begin(), v.end());
		ASSERT_EQ(table(1, len), v) << len << " values";
		EXPECT_EQ(d[0], fence);
		EXPECT_EQ(d[len + 1], fence);
	}
}

INSTANTIATE_TEST_SUITE_P(Kernels, QuicksortRandom, eachkernel(), named);

// Arrangements that defeat the middle-slot pivot split off one slot per call; the
// sort must still finish, correct, with its depth bounded.
struct Arrangement {
	const char* name;
	bool largest;  // the middle slot's value is the largest of each range, not the smallest
};

const Arrangement arrangements[] = {{"PivotSmallest", false}, {"PivotLargest", true}};

void PrintTo(const Arrangement& a, std::ostream* os) { *os << a.name; }

class Adversary : public OnKernel<std::tuple<kernel, Arrangement>> {};

TEST_P(Adversary, FullTableSorts)
{
	const bool largest = std::get<1>(GetParam()).largest;
	const int32_t n = slots - 1;
	std::vector<int32_t> v = adversary(n, largest);
	filltable(v);
	// Every split of the plain loop must take off one slot only, or the arrangement
	// is not the worst case it claims to be.
	std::vector<int32_t> t(d, d + slots + 1);
	EXPECT_EQ(oraclepartition(t.data(), 1, n), largest ? n - 1 : 1);
	quicksort(1, n);
	for (int32_t k = 1; k <= n; k++)
		ASSERT_EQ(d[k], k);
	EXPECT_EQ(d[0], fence);
	EXPECT_EQ(d[slots], fence);
}

INSTANTIATE_TEST_SUITE_P(Arrangements, Adversary, eachkernelwith(arrangements), pairnamed);

// partition and quicksort run the first kernel of the list that the processor runs
// (AVX-512 or AVX2 wherever the processor has it; the qemu tests run whole
// programs on models without), and the portable one, last, runs everywhere.
TEST(Dispatch, ChoosesFirstThatRuns)
{
	filltable({3, 1, 2});
	EXPECT_EQ(partition(1, 3), 1);
	const kernel* k = std::find_if(allkernels, endkernels, [](const kernel& x) { return x.runs(); });
	ASSERT_NE(k, endkernels);
	EXPECT_EQ(chosenpartition, k->code->partition) << "expected the " << k->name << " kernel";
	EXPECT_EQ(chosensortgroup, k->code->sortgroup) << "expected the " << k->name << " kernel's leaves";
	EXPECT_EQ(chosenascending, k->code->ascending) << "expected the " << k->name << " kernel's ascending test";
	EXPECT_STREQ(endkernels[-1].name, "portable");
	EXPECT_TRUE(endkernels[-1].runs());
}

TEST(AdversaryShape, FiveValues)
{
	EXPECT_EQ(adversary(5, false), (std::vector<int32_t>{2, 4, 1, 3, 5}));
	// The mirror: each range's middle value is its largest.
	std::vector<int32_t> v = adversary(5, true);
	v.insert(v.begin(), 0);
	for (int32_t r = 5; r > 1; r--) {
		ASSERT_EQ(oraclepartition(v.data(), 1, r), r - 1);
		ASSERT_EQ(v[size_t(r)], r);
	}
}

}  // namespace
