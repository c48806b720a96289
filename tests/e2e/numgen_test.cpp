// numgen end to end: what rdata.txt holds after a run, and the generator it comes from.

#include "harness.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace e2e {
namespace {

// The largest value the generator of the programs' C library gives.
int64_t randmax()
{
	return windows() ? 32767 : RAND_MAX;
}

// The first k values the programs' C library draws after seeding with seed. The
// Windows library's generator is replayed from its published recurrence.
std::vector<int64_t> draws(uint32_t seed, size_t k)
{
	std::vector<int64_t> v;
	if (windows()) {
		uint32_t s = seed;
		for (size_t i = 0; i < k; i++) {
			s = s * 214013u + 2531011u;
			v.push_back((s >> 16) & 0x7fff);
		}
	} else {
		srand(seed);
		for (size_t i = 0; i < k; i++)
			v.push_back(rand());
	}
	return v;
}

// The values of a file numgen wrote: in the written form, each one the generator
// can give.
std::vector<int64_t> drawn(const std::string& text)
{
	std::vector<int64_t> v = values(text);
	for (int64_t x : v) {
		EXPECT_GE(x, 0);
		EXPECT_LE(x, randmax());
	}
	return v;
}

class Numgen : public Sandbox {};

TEST_F(Numgen, FiveValuesInWrittenForm)
{
	Result r = run("numgen", "5\n");
	EXPECT_EQ(r.out, "");
	expect_success(r);
	std::string text = slurp(data());
	std::vector<int64_t> v = drawn(text);
	ASSERT_EQ(v.size(), 5u) << text;
	EXPECT_EQ(lines(v), text);
}

TEST_F(Numgen, NoCountGivesEmptyFile)
{
	for (const char* in : {"0", "-5", "", "five 5", "-"}) {
		SCOPED_TRACE(in);
		spit(data(), "old\ncontent\n");
		Result r = run("numgen", in);
		EXPECT_EQ(r.out, "");
		expect_success(r);
		EXPECT_TRUE(fs::exists(data()));
		EXPECT_EQ(slurp(data()), "");
	}
}

TEST_F(Numgen, ReplacesOldContentAndReadsOnlyTheCount)
{
	spit(data(), "1\n2\n3\n4\n5\n6\n7\n8\n");
	Result r = run("numgen", "3 100 200");
	expect_success(r);
	EXPECT_EQ(drawn(slurp(data())).size(), 3u);
	EXPECT_EQ(lines(drawn(slurp(data()))), slurp(data()));
}

TEST_F(Numgen, WritesBeyondTheSortersCapacity)
{
	Result r = run("numgen", "131072");
	expect_success(r);
	std::string text = slurp(data());
	std::vector<int64_t> v = drawn(text);
	EXPECT_EQ(v.size(), 131072u);
	EXPECT_EQ(lines(v), text);
}

// The values are the C library's own, seeded with the second the count arrived.
TEST_F(Numgen, ValuesAreTheLibrarysForTheSecondOfTheRun)
{
	time_t before = time(nullptr);
	Result r = run("numgen", "1000");
	time_t after = time(nullptr);
	ASSERT_EQ(r.status, 0) << r.err;
	std::vector<int64_t> v = drawn(slurp(data()));
	ASSERT_EQ(v.size(), 1000u);
	bool found = false;
	for (time_t t = before; t <= after && !found; t++)
		found = draws(uint32_t(t), v.size()) == v;
	EXPECT_TRUE(found) << "no second from " << before << " to " << after << " gives these values";
}

TEST_F(Numgen, RunsInTheSameSecondShareTheirValues)
{
	// Both runs are started and left waiting for their counts (each has made its
	// file by then), so that the counts arrive close together however slowly the
	// programs start; a pair that still straddles a second is tried again.
	fs::path a = dir / "a", b = dir / "b";
	fs::create_directory(a);
	fs::create_directory(b);
	for (int attempt = 0; attempt < 10; attempt++) {
		fs::remove(a / "rdata.txt");
		fs::remove(b / "rdata.txt");
		Child ca = start("numgen", a), cb = start("numgen", b);
		bool ready = until([&] { return fs::exists(a / "rdata.txt") && fs::exists(b / "rdata.txt"); });
		time_t before = time(nullptr);
		Result ra = wait(ca, "3");
		Result rb = wait(cb, "10");
		ASSERT_TRUE(ready);
		ASSERT_EQ(ra.status, 0) << ra.err;
		ASSERT_EQ(rb.status, 0) << rb.err;
		if (time(nullptr) != before)
			continue;
		std::string small = slurp(a / "rdata.txt");
		std::string large = slurp(b / "rdata.txt");
		EXPECT_EQ(drawn(small).size(), 3u);
		EXPECT_EQ(drawn(large).size(), 10u);
		EXPECT_EQ(large.substr(0, small.size()), small);
		return;
	}
	FAIL() << "no two runs fell within one second";
}

TEST_F(Numgen, StoppedWhileWaitingLeavesEmptyFile)
{
	spit(data(), "old\n");
	Child c = start("numgen", dir);
	EXPECT_TRUE(until([&] { return fs::file_size(data()) == 0; }));
	kill(c);
	EXPECT_TRUE(fs::exists(data()));
	EXPECT_EQ(slurp(data()), "");
}

}  // namespace
}  // namespace e2e
