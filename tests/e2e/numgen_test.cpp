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

// The values of a file in the written form: each line a decimal with no sign or
// leading zero, ended by the platform's line end, and nothing else in the file.
std::vector<int64_t> values(const std::string& text)
{
	std::vector<int64_t> v;
	std::string end = eol("\n");
	size_t at = 0;
	while (at < text.size()) {
		size_t k = at;
		while (k < text.size() && k - at < 12 && text[k] >= '0' && text[k] <= '9')
			k++;
		bool form = k > at && (text[at] != '0' || k == at + 1) && text.compare(k, end.size(), end) == 0;
		if (!form) {
			ADD_FAILURE() << "not in the written form from byte " << at;
			break;
		}
		v.push_back(std::stoll(text.substr(at, k - at)));
		at = k + end.size();
	}
	return v;
}

class Numgen : public Sandbox {
protected:
	fs::path data() { return dir / "rdata.txt"; }
};

TEST_F(Numgen, FiveValuesInWrittenForm)
{
	Result r = run("numgen", "5\n");
	EXPECT_EQ(r.out, "");
	expect_success(r);
	std::string text = slurp(data());
	std::vector<int64_t> v = values(text);
	ASSERT_EQ(v.size(), 5u) << text;
	EXPECT_EQ(lines(v), text);
	for (int64_t x : v)
		EXPECT_LE(x, randmax());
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
	EXPECT_EQ(values(slurp(data())).size(), 3u);
	EXPECT_EQ(lines(values(slurp(data()))), slurp(data()));
}

TEST_F(Numgen, WritesBeyondTheSortersCapacity)
{
	Result r = run("numgen", "131072");
	expect_success(r);
	std::string text = slurp(data());
	std::vector<int64_t> v = values(text);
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
	std::vector<int64_t> v = values(slurp(data()));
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
		EXPECT_EQ(values(small).size(), 3u);
		EXPECT_EQ(values(large).size(), 10u);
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

TEST_F(Numgen, DirectoryInPlaceOfFile)
{
	fs::create_directory(data());
	Result r = run("numgen", "5");
	expect_failure(r, "numgen: cannot create rdata.txt: Is a directory\n");
	EXPECT_EQ(r.out, "");
}

TEST_F(Numgen, FullDisk)
{
	if (windows())
		GTEST_SKIP() << "Windows has no /dev/full";
	fs::create_symlink("/dev/full", data());
	Result r = run("numgen", "100000");
	expect_failure(r, "numgen: error writing rdata.txt: No space left on device\n");
}

}  // namespace
}  // namespace e2e
