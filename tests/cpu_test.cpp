// The choice of the first form of a list that the processor runs (cpu.h), on lists
// whose tests give set answers and note each call.

#include "cpu/cpu.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The answers that the tests of a list's forms give, and the forms whose tests were
// called, in order.
std::vector<bool> answers;
std::vector<int> asked;

template <int i>
bool answer()
{
	asked.push_back(i);
	return answers.at(i);
}

// Forms whose code is their place in the list.
const form<int> list[] = {{"0", answer<0>, 0}, {"1", answer<1>, 1}, {"2", answer<2>, 2}, {"3", answer<3>, 3}};

struct choice {
	const char* name;
	std::vector<bool> answers;  // one for each form of the list, in its order
	int chosen;
	std::vector<int> asked;
};

const choice choices[] = {
	{"FirstRuns", {true, true, true, true}, 0, {0}},
	{"SecondRuns", {false, true, false, true}, 1, {0, 1}},
	{"ThirdRuns", {false, false, true, true}, 2, {0, 1, 2}},
	// The last form runs everywhere: it is taken without its test.
	{"OnlyTheLastRuns", {false, false, false, true}, 3, {0, 1, 2}},
	{"NoneClaimsToRun", {false, false, false, false}, 3, {0, 1, 2}},
	{"OneForm", {false}, 0, {}},
};

// A case is named by its name in the tests' output.
void PrintTo(const choice& c, std::ostream* os)
{
	*os << c.name;
}

class FirstThatRuns : public ::testing::TestWithParam<choice> {};

TEST_P(FirstThatRuns, TakesTheFirstFormThatRuns)
{
	const choice& c = GetParam();
	answers = c.answers;
	asked.clear();
	const form<int>& f = firstthatruns(list, c.answers.size());
	EXPECT_EQ(&f, &list[c.chosen]);
	EXPECT_EQ(f.code, c.chosen);
	EXPECT_EQ(asked, c.asked);
}

INSTANTIATE_TEST_SUITE_P(Lists, FirstThatRuns, ::testing::ValuesIn(choices), named);

}  // namespace

#if defined(__x86_64__)
// The tests by cpuid and xgetbv say what the compiler's own scan of every feature
// says, on this processor and under qemu's models alike: AVX2 with its register
// state saved, and AVX-512 with everything its region is compiled for.
TEST(Processor, TestsAgreeWithTheCompilersScan)
{
	__builtin_cpu_init();
	EXPECT_EQ(hasavx2(), bool(__builtin_cpu_supports("avx2")));
	bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
	              __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
	              __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
	              __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
	EXPECT_EQ(hasavx512(), avx512);
	// What the AVX-512 region is compiled for takes AVX2 in: its kernel shares the
	// AVX2 leaves.
	EXPECT_TRUE(!hasavx512() || hasavx2());
}
#endif
