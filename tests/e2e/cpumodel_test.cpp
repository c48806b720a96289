// The whole of orderdisk on a processor model of qemu's that lacks the best kernel
// of this one, run as --runner=qemu-x86_64 with QEMU_CPU set to the model: a
// Nehalem, which has no AVX2, or a Haswell, which has AVX2 and no AVX-512. There
// the kernel the model lacks (LACKS) faults, so a right sorted.txt shows that the
// program chose the one the model runs (RUNS). Built once a model, with RUNS and
// LACKS the kernels' names and AVX2PROBE the probe's path.

#include "harness.h"
#include "oracle/oracle.h"

#include <csignal>
#include <random>
#include <string>

using namespace e2e;

namespace {

class Model : public Sandbox {};

// What the tests below rely on: the model runs the kernel it is to test, and code
// of the kernel it lacks ends there in an illegal instruction rather than running on.
TEST_F(Model, RunsItsKernelAndFaultsOnTheOneItLacks)
{
	Options o;
	o.args = {RUNS};
	Result r = run(AVX2PROBE, "", o);
	EXPECT_EQ(r.out, std::string(RUNS) + "\n");
	EXPECT_EQ(r.status, 0) << r.err;
	o.args = {"run", RUNS};
	r = run(AVX2PROBE, "", o);
	EXPECT_EQ(r.out, std::string("the ") + RUNS + " kernel split at 500\n");
	EXPECT_EQ(r.status, 0) << r.err;

	o.args = {LACKS};
	r = run(AVX2PROBE, "", o);
	EXPECT_EQ(r.out, std::string("no ") + LACKS + "\n");
	EXPECT_EQ(r.status, 0) << r.err;
	o.args = {"run", LACKS};
	r = run(AVX2PROBE, "", o);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.status, 128 + SIGILL);
}

struct Input {
	const char* name;
	std::vector<int64_t> values;
};

// Beside the tables' cases, whole tables of many times the kernels' blocks, which
// the tables' cases of a lowered stack limit would sort but skip under qemu; the
// adversarial arrangements, which take n^2/2 comparisons, kept to a size that qemu
// sorts in a second or two.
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
	// In order but for some pairs: 1 % of the slots exchanged at random, and a pair
	// of neighbours exchanged every 4099 slots, which the in-order finish must find
	// wherever it looks.
	std::vector<int64_t> nearly = sorted, pairs = sorted;
	for (size_t k = 0; k < nearly.size() / 200; k++)
		std::swap(nearly[rng() % nearly.size()], nearly[rng() % nearly.size()]);
	for (size_t k = 1; k + 1 < pairs.size(); k += 4099)
		std::swap(pairs[k], pairs[k + 1]);
	std::vector<int32_t> smallest = adversary(20000, false), largest = adversary(20000, true);
	return {{"PivotSmallest", {smallest.begin(), smallest.end()}},
	        {"PivotLargest", {largest.begin(), largest.end()}},
	        {"Random", random},
	        {"FewDistinct", few},
	        {"Sorted", sorted},
	        {"Reversed", reversed},
	        {"NearlySorted", nearly},
	        {"PairsOutOfOrder", pairs}};
}

void PrintTo(const Input& i, std::ostream* os) { *os << i.name; }

class ModelOrderdisk : public Sandbox, public ::testing::WithParamInterface<Input> {};

TEST_P(ModelOrderdisk, SortsAsOnAnyProcessor)
{
	expect_sorts(GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ModelOrderdisk, ::testing::ValuesIn(inputs()), named);

}  // namespace
