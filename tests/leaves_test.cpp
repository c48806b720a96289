// The leaves by table, held to the plain loop step by step: each split of each part
// against the plain loop's on the same slots, for every pattern of values below,
// equal to and above the pivot in a part of each length and place, for every
// arrangement of up to 8 distinct values, and for random leaves with repeats; and
// whole leaves, groupsize at a time or one given more than once, against the plain
// recursion, with nothing outside them touched. Where the processor has no AVX2 the tests skip:
// the table runs there in no build.

#include "core/leaves.h"
#include "core/sort.h"
#include "oracle/oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#if defined(__x86_64__)
#include "cpu/cpu.h"

namespace {

const int32_t lanes = 8;

// The parts that starts marks, as first and last slot, in order.
std::vector<std::pair<int32_t, int32_t>> partsof(uint32_t starts)
{
	std::vector<std::pair<int32_t, int32_t>> parts;
	for (int32_t a = 0, b = 1; b <= lanes; b++)
		if (starts >> b & 1) {
			parts.push_back({a, b - 1});
			a = b;
		}
	return parts;
}

// One step as the plain loop takes it: every part of three slots or more split on
// a copy, and the starts the splits add.
uint32_t plainstep(int32_t* s, uint32_t starts)
{
	uint32_t next = starts;
	for (auto [a, b] : partsof(starts))
		if (b - a >= 2)
			next |= 1u << (oraclepartition(s, a, b) + 1);
	return next;
}

// Every step of the leaf in s, of k slots, the table's against the plain loop's,
// until no part of three slots or more is left; returns how many steps it took.
int32_t everystep(const int32_t* in, int32_t k)
{
	int32_t s[lanes], t[lanes];
	for (int32_t i = 0; i < lanes; i++)
		s[i] = t[i] = i < k ? in[i] : INT32_MAX;
	uint32_t starts = 1u | 1u << k;
	int32_t steps = 0;
	for (;;) {
		auto parts = partsof(starts);
		if (std::none_of(parts.begin(), parts.end(), [](auto p) { return p.second - p.first >= 2; }))
			return steps;
		uint32_t want = plainstep(t, starts);
		uint32_t got = tableleafstep(s, starts);
		steps++;
		EXPECT_EQ(got, want) << "the splits of step " << steps << ", " << k << " slots";
		for (int32_t i = 0; i < lanes; i++)
			EXPECT_EQ(s[i], t[i]) << "slot " << i << " after step " << steps << ", " << k << " slots";
		if (testing::Test::HasFailure())
			return steps;
		starts = got;
	}
}

class Leaves : public testing::Test {
protected:
	void SetUp() override
	{
		if (!hasavx2())
			GTEST_SKIP() << "this processor does not run the AVX2 leaves";
	}
};

// One part, of 3 to 8 slots from each slot a of the leaf on, in every pattern of
// labels: the slots below a are parts of one slot, those past the part past the
// leaf. The values of one label differ, so that a value moved to the wrong slot is
// seen; those equal to the pivot are equal.
TEST_F(Leaves, EachPatternOfEachPartSplitsAsThePlainLoop)
{
	for (int32_t k = 3; k <= lanes; k++)
		for (int32_t a = 0; a + k <= lanes; a++) {
			int32_t m = a + (k - 1) / 2, n = 1;
			for (int32_t i = 1; i < k; i++)
				n *= 3;
			for (int32_t c = 0; c < n; c++) {
				int32_t s[lanes], t[lanes];
				for (int32_t i = 0, x = c; i < lanes; i++) {
					int32_t label = i == m ? 1 : x % 3;
					if (i >= a && i < a + k && i != m)
						x /= 3;
					if (i < a)
						s[i] = -1000 + i;
					else if (i >= a + k)
						s[i] = INT32_MAX;
					else
						s[i] = label == 1 ? 100 : label * 100 + i;
				}
				std::memcpy(t, s, sizeof s);
				uint32_t starts = ((2u << a) - 1) | 1u << (a + k);
				uint32_t want = starts | 1u << (oraclepartition(t, a, a + k - 1) + 1);
				ASSERT_EQ(tableleafstep(s, starts), want) << k << " slots from " << a << ", pattern " << c;
				for (int32_t i = 0; i < lanes; i++)
					ASSERT_EQ(s[i], t[i]) << "slot " << i << ", " << k << " slots from " << a << ", pattern " << c;
			}
		}
}

// Every arrangement of 3 to 8 distinct values, each step with its two parts side by
// side where it has two.
TEST_F(Leaves, EveryStepOfEveryPermutation)
{
	int32_t most = 0;
	for (int32_t k = 3; k <= lanes; k++) {
		std::vector<int32_t> v(static_cast<size_t>(k));
		std::iota(v.begin(), v.end(), -3);
		do {
			most = std::max(most, everystep(v.data(), k));
			ASSERT_FALSE(HasFailure()) << "arrangement of " << k;
		} while (std::next_permutation(v.begin(), v.end()));
	}
	// The deepest leaf of 8 slots splits one slot off at each step.
	EXPECT_EQ(most, 6);
}

// Random leaves with repeats, and the extremes.
TEST_F(Leaves, EveryStepOfRandomLeaves)
{
	std::mt19937 rng(31);
	const int32_t spans[] = {2, 3, 5, 1000};
	for (int32_t round = 0; round < 20000; round++) {
		int32_t k = 3 + int32_t(rng() % 6), span = spans[rng() % 4];
		int32_t v[lanes];
		for (int32_t i = 0; i < k; i++)
			v[i] = rng() % 8 == 0 ? (rng() % 2 ? INT32_MAX : INT32_MIN) : int32_t(rng() % uint32_t(span));
		everystep(v, k);
		ASSERT_FALSE(HasFailure()) << "round " << round;
	}
}

// Whole leaves in the table, groupsize at a time, against the plain recursion, with
// a fence between them; and a leaf given more than once, as quicksort gives the
// last it holds.
TEST_F(Leaves, GroupsAsThePlainRecursion)
{
	std::mt19937 rng(5);
	const int32_t fence = 0x5a5a5a5a;
	for (int32_t round = 0; round < 20000; round++) {
		std::vector<int32_t> want(64, fence);
		leafrange group[groupsize];
		int32_t distinct = 1 + int32_t(rng() % groupsize);
		for (int32_t i = 0, l = 2; i < groupsize; i++) {
			if (i >= distinct) {
				group[i] = group[rng() % uint32_t(distinct)];
				continue;
			}
			int32_t k = leafmin + int32_t(rng() % uint32_t(9 - leafmin));
			group[i] = {l, l + k - 1};
			uint32_t span = rng() % 2 ? 7 : UINT32_MAX;
			for (int32_t j = l; j < l + k; j++)
				want[size_t(j)] = int32_t(rng() % span);
			l += k + 1;
		}
		std::copy(want.begin(), want.end(), d);
		tableleaves(group);
		for (int32_t i = 0; i < distinct; i++)
			oraclequicksort(want.data(), group[i].l, group[i].r);
		ASSERT_EQ(std::vector<int32_t>(d, d + 64), want) << "round " << round;
	}
}

}  // namespace
#endif
