// Errors that a file system reports only when the output is closed (a network share,
// a quota behind a cache), for all three programs end to end: each closes what it
// wrote and fails with the write error's message and status 1. Staged on fullfs, a
// FUSE file system that keeps the first 100 bytes of a file and fails its close with
// ENOSPC; each test mounts its own (mount.h).

#include "harness.h"
#include "mount.h"

#include <algorithm>

namespace e2e {
namespace {

using Close = FullFs;

// The values 1000 to 1000 + k - 1 in a shuffled order, one per line: 5 bytes a
// line with a line feed.
std::string shuffled(int k)
{
	std::vector<int64_t> v;
	for (int i = 0; i < k; i++)
		v.push_back(1000 + (i * 7) % k);
	return lines(v);
}

std::string ascending(int k)
{
	std::vector<int64_t> v;
	for (int i = 0; i < k; i++)
		v.push_back(1000 + i);
	return lines(v);
}

struct Case {
	const char* name;
	const char* prog;
	int count;
	const char* output;  // the file it writes, standard output for ordercon
	const char* err;     // the expected message, or "" for a run that does its job
};

const Case cases[] = {
	{"NumgenBeyondWhatIsKept", "numgen", 1000, "rdata.txt", "numgen: error writing rdata.txt: No space left on device\n"},
	{"NumgenWithinWhatIsKept", "numgen", 5, "rdata.txt", ""},
	{"OrderdiskBeyondWhatIsKept", "orderdisk", 1000, "sorted.txt",
         "orderdisk: error writing sorted.txt: No space left on device\n"},
	{"OrderdiskWithinWhatIsKept", "orderdisk", 4, "sorted.txt", ""},
	{"OrderconBeyondWhatIsKept", "ordercon", 31, "out.txt",
         "ordercon: error writing standard output: No space left on device\n"},
	{"OrderconWithinWhatIsKept", "ordercon", 3, "out.txt", ""},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CloseTable : public Close, public ::testing::WithParamInterface<Case> {};

TEST_P(CloseTable, ErrorAtCloseFailsTheRun)
{
	const Case& c = GetParam();
	if (windows() && *c.err)
		GTEST_SKIP() << "under wine a Windows program's close of a file succeeds whatever close(2) returns";
	std::string prog = c.prog;
	std::string in = std::to_string(c.count) + "\n";
	Options o;
	if (prog == "orderdisk")
		spit(store() / "rdata.txt", shuffled(c.count));
	if (prog == "ordercon") {
		in += shuffled(c.count);
		o.stdout_path = (mnt() / c.output).string();
	}
	Result r = e2e::run(c.prog, in, mnt(), o);
	std::string kept = slurp(store() / c.output);
	if (*c.err) {
		expect_failure(r, c.err);
		// What the file system kept, which the program wrote before the close.
		if (prog == "numgen")
			EXPECT_EQ(kept.size(), 100u);
		else
			EXPECT_EQ(kept, ascending(c.count).substr(0, 100));
	} else {
		expect_success(r);
		if (prog == "numgen")
			EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), c.count) << kept;
		else
			EXPECT_EQ(kept, ascending(c.count));
	}
	EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, CloseTable, ::testing::ValuesIn(cases), named);

}  // namespace
}  // namespace e2e
