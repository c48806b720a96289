// The whole of orderdisk on a processor without AVX2: qemu's model of a Nehalem,
// run as --runner=qemu-x86_64 with QEMU_CPU=Nehalem. There the AVX2 kernel faults,
// so a right sorted.txt shows that the program chose the SSE2 one.

#include "harness.h"
#include "oracle/oracle.h"

#include <csignal>
#include <random>

using namespace e2e;

namespace {

class Nehalem : public Sandbox {};

// What the test below relies on: this processor model has no AVX2, and AVX2 code
// run on it ends in an illegal instruction rather than running on.
TEST_F(Nehalem, HasNoAvx2)
{
	Result r = run(AVX2PROBE, "");
	EXPECT_EQ(r.out, "no avx2\n");
	EXPECT_EQ(r.status, 0) << r.err;
	Options o;
	o.args = {"run"};
	r = run(AVX2PROBE, "", o);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.status, 128 + SIGILL);
}

struct Input {
	const char* name;
	std::vector<int64_t> values;
};

// The adversarial arrangements take n^2/2 comparisons, so they are kept to a size
// that qemu sorts in a second or two; still many times the kernel's blocks.
std::vector<Input> inputs()
{
	std::mt19937 rng(11);
	std::vector<int64_t> random(131071), few(131071);
	for (auto& x : random)
		x = int32_t(rng());
	for (auto& x : few)
		x = int32_t(rng() % 16) - 8;
	std::vector<int32_t> smallest = adversary(20000, false), largest = adversary(20000, true);
	return {{"PivotSmallest", {smallest.begin(), smallest.end()}},
	        {"PivotLargest", {largest.begin(), largest.end()}},
	        {"Random", random},
	        {"FewDistinct", few}};
}

void PrintTo(const Input& i, std::ostream* os) { *os << i.name; }

class NehalemOrderdisk : public Sandbox, public ::testing::WithParamInterface<Input> {};

TEST_P(NehalemOrderdisk, SortsAsOnAnyProcessor)
{
	expect_sorts(GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(Inputs, NehalemOrderdisk, ::testing::ValuesIn(inputs()), named);

}  // namespace
