// The tests of the memory module: what its mapping ahead leaves in the memory.

#include "memory/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Mapping memory ahead of its first writes keeps what it holds: two ranges side by
// side, in one call with a page between them, and two far apart, each from the
// middle of a page, the second ending where the buffer ends.
TEST(Prefault, KeepsWhatTheMemoryHolds)
{
	std::vector<int32_t> v(1 << 20);
	for (size_t i = 0; i < v.size(); i++)
		v[i] = int32_t(i * 2654435761u);
	const std::vector<int32_t> was = v;
	prefault(&v[1], 1000 * sizeof v[0], &v[3000], 5000 * sizeof v[0]);
	prefault(&v[7], 10 * sizeof v[0], &v[v.size() - 300000], 300000 * sizeof v[0]);
	EXPECT_EQ(v, was);
	static int32_t zeros[70000];
	prefault(zeros, sizeof zeros, &v[0], sizeof v[0]);
	for (int32_t z : zeros)
		ASSERT_EQ(z, 0);
	EXPECT_EQ(v, was);
}

}  // namespace
