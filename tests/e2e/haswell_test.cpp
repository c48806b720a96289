// What the end-to-end tables under qemu's model of a Haswell rely on: the programs
// run as --runner=qemu-x86_64 with QEMU_CPU set to a Haswell, which has AVX2 and no
// AVX-512. There the AVX-512 kernel faults and the AVX2 one runs, so the tables'
// right results show that the programs chose the AVX2 kernel and the SSE2 parse.

#include "harness.h"
#include "oracle/oracle.h"

#include <csignal>
#include <random>

using namespace e2e;

namespace {

class Haswell : public Sandbox {};

TEST_F(Haswell, HasAvx2AndNoAvx512)
{
	Result r = run(AVX2PROBE, "");
	EXPECT_EQ(r.out, "avx2\n");
	EXPECT_EQ(r.status, 0) << r.err;
	Options o;
	o.args = {"run"};
	r = run(AVX2PROBE, "", o);
	EXPECT_EQ(r.out, "the avx2 kernel split at 500\n");
	EXPECT_EQ(r.status, 0) << r.err;

	o.args = {"avx512"};
	r = run(AVX2PROBE, "", o);
	EXPECT_EQ(r.out, "no avx512\n");
	EXPECT_EQ(r.status, 0) << r.err;
	o.args = {"run", "avx512"};
	r = run(AVX2PROBE, "", o);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.status, 128 + SIGILL);
}

struct Input {
	const char* name;
	std::vector<int64_t> values;
};

// Beside the tables' cases, whole tables of many times the kernel's blocks, which
// the tables' cases of a lowered stack limit would sort but skip under qemu; the
// adversarial ones kept to a size that qemu sorts in a second or two.
std::vector<Input> inputs()
{
	std::mt19937 rng(36);
	std::vector<int64_t> random(131071), few(131071), sorted(131071), reversed(131071);
	for (size_t k = 0; k < random.size(); k++) {
		random[k] = int32_t(rng());
		few[k] = int32_t(rng() % 16) - 8;
		sorted[k] = int64_t(k) - 65536;
		reversed[k] = 65536 - int64_t(k);
	}
	std::vector<int32_t> smallest = adversary(20000, false), largest = adversary(20000, true);
	return {{"PivotSmallest", {smallest.begin(), smallest.end()}},
	        {"PivotLargest", {largest.begin(), largest.end()}},
	        {"Random", random},
	        {"FewDistinct", few},
	        {"Sorted", sorted},
	        {"Reversed", reversed}};
}

void PrintTo(const Input& i, std::ostream* os) { *os << i.name; }

class HaswellOrderdisk : public Sandbox, public ::testing::WithParamInterface<Input> {};

TEST_P(HaswellOrderdisk, SortsAsOnAnyProcessor)
{
	expect_sorts(GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(Inputs, HaswellOrderdisk, ::testing::ValuesIn(inputs()), named);

}  // namespace
