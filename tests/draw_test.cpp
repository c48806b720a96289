// numgen's batches of the generator against the C library's own srand and rand: the
// same values in the same order for every seed, whatever the sizes of the batches.

#include "numgen/draw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

TEST(Draw, SameSequenceAsRand)
{
	std::vector<unsigned> seeds = {0, 1, 2, 3, 42, 1u << 31, 0xfffffffeu, 0xffffffffu};
	std::mt19937 rng(21);
	for (int k = 0; k < 200; k++)
		seeds.push_back(unsigned(rng()));
	for (unsigned seed : seeds) {
		srand(seed);
		std::vector<int32_t> want(5000);
		for (int32_t& x : want)
			x = rand();
		// Batches of random sizes, ones and empty ones among them.
		seedrand(seed);
		std::vector<int32_t> got(want.size());
		for (size_t at = 0; at < got.size();) {
			size_t k = std::min<size_t>(rng() % 5 == 0 ? rng() % 2 : rng() % 700, got.size() - at);
			drawrand(got.data() + at, int32_t(k));
			at += k;
		}
		ASSERT_EQ(got, want) << "seed " << seed;
	}
}

// A new seed starts over, as srand does, whatever was drawn before.
TEST(Draw, ReseedStartsOver)
{
	std::vector<int32_t> a(100), b(100);
	seedrand(7);
	drawrand(a.data(), 100);
	seedrand(8);
	drawrand(b.data(), 37);
	seedrand(7);
	drawrand(b.data(), 100);
	EXPECT_EQ(a, b);
}

}  // namespace
