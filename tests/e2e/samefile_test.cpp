// No file emptied, and none created, by a name that leads to what the run reads, end
// to end: rdata.txt whose file cannot be looked up, links longer than a path may be,
// a link that changes at every read of it, and standard input that is the output.

#include "harness.h"
#include "mount.h"

#include <algorithm>
#include <climits>
#include <unistd.h>

namespace e2e {
namespace {

const std::string samefile = "orderdisk: sorted.txt is the same file as rdata.txt\n";
const std::string text = "5\n3\n9\n1\n7\n";

// A chain of k links in folder at: first -> first1 -> ... -> target.
void chain(const fs::path& at, const std::string& first, int k, const std::string& target)
{
	std::string to = target;
	for (int i = k - 1; i >= 1; i--) {
		std::string name = first + std::to_string(i);
		fs::create_symlink(to, at / name);
		to = name;
	}
	fs::create_symlink(to, at / first);
}

class SameFile : public Sandbox {};

// rdata.txt that stands but cannot be looked up, and sorted.txt a link to its file:
// the run cannot show that sorted.txt is another file, and refuses it, whatever the
// count, before anything is emptied.
struct Unknown {
	const char* name;
	bool closed;  // rdata.txt in a folder the run cannot search, or else 42 links from its file
	const char* count;
	const char* err;
};

const Unknown unknowns[] = {
	{"TooManyLinksCountZero", false, "0",
         "orderdisk: cannot compare sorted.txt with rdata.txt: Too many levels of symbolic links\n"},
	{"TooManyLinksCountThree", false, "3",
         "orderdisk: cannot compare sorted.txt with rdata.txt: Too many levels of symbolic links\n"},
	{"FolderNotSearchableCountZero", true, "0", "orderdisk: cannot compare sorted.txt with rdata.txt: Permission denied\n"},
	{"FolderNotSearchableCountThree", true, "3",
         "orderdisk: cannot compare sorted.txt with rdata.txt: Permission denied\n"},
};

void PrintTo(const Unknown& u, std::ostream* os) { *os << u.name; }

class SameFileUnknown : public SameFile, public ::testing::WithParamInterface<Unknown> {};

TEST_P(SameFileUnknown, RefusedBeforeAnythingIsEmptied)
{
	const Unknown& u = GetParam();
	Options o;
	fs::path file;
	if (u.closed) {
		if (windows())
			GTEST_SKIP() << "a folder that a Windows program cannot search, wine could stage only for a user "
					"other than root, who cannot use this run's wine prefix";
		// The data in folder a, which the run (as nobody, where the test is root)
		// cannot search; its hard link in folder b, which it can.
		o.nobody = true;
		fs::create_directory(dir / "a");
		fs::create_directory(dir / "b");
		file = dir / "a" / "data";
		spit(file, text);
		using p = fs::perms;
		fs::permissions(file, p::owner_read | p::owner_write | p::group_read | p::group_write | p::others_read | p::others_write, fs::perm_options::replace);
		fs::create_hard_link(file, dir / "b" / "data2");
		fs::create_symlink("a/data", data());
		fs::create_symlink("b/data2", sorted());
		if (geteuid() == 0) {
			ASSERT_EQ(chown(dir.c_str(), nobodyid, nobodyid), 0);
			ASSERT_EQ(chown((dir / "b").c_str(), nobodyid, nobodyid), 0);
		}
		fs::permissions(dir / "a", fs::perms::none, fs::perm_options::replace);
	} else {
		file = dir / "data";
		spit(file, text);
		chain(dir, "rdata.txt", 42, "data");
		fs::create_symlink("data", sorted());
	}
	Result r = run("orderdisk", u.count, o);
	if (u.closed)
		fs::permissions(dir / "a", fs::perms::owner_all, fs::perm_options::replace);
	expect_failure(r, u.err);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(slurp(file), text) << "the data was emptied";
	EXPECT_TRUE(fs::is_symlink(sorted()));
}

INSTANTIATE_TEST_SUITE_P(Lookups, SameFileUnknown, ::testing::ValuesIn(unknowns), named);

// sorted.txt a link 1,000 folders deep that leads back up to an absent rdata.txt by
// 1,000 "../": the two targets, joined, are longer than a path may be, and each step
// is followed all the same; nothing is created.
TEST_F(SameFile, DanglingLinkLongerThanAPath)
{
	std::string down, up;
	for (int i = 0; i < 1000; i++) {
		down += "d/";
		up += "../";
	}
	fs::create_directories(dir / down);
	fs::create_symlink(up + "rdata.txt", dir / down / "link");
	fs::create_symlink(down + "link", sorted());
	ASSERT_GT(down.size() + up.size(), size_t(PATH_MAX));
	for (const char* count : {"0", "3"}) {
		Result r = run("orderdisk", count);
		expect_failure(r, samefile);
		EXPECT_FALSE(fs::exists(fs::symlink_status(data()))) << "rdata.txt made through the link, count " << count;
	}
}

// sorted.txt that leads to zz and to rdata.txt, which is absent, in turn, the next
// at each read of the link (fullfs), as if a loop renamed the two links over it
// during the run: each run makes one of the two outcomes, never rdata.txt, and the
// same for a given start, so both starts are run.
struct Flip : FullFs, ::testing::WithParamInterface<int> {
	Flip()
	{
		const char* first = GetParam() == 0 ? "zz" : "rdata.txt";
		const char* second = GetParam() == 0 ? "rdata.txt" : "zz";
		fsargs = {"sorted.txt", first, second};
	}
};

TEST_P(Flip, LinkChangedAtEachReadNeverCreatesTheDataFile)
{
	Result r = e2e::run("orderdisk", "0", mnt());
	EXPECT_FALSE(fs::exists(store() / "rdata.txt")) << "rdata.txt made through sorted.txt";
	if (r.status == 0) {
		expect_success(r);
		EXPECT_TRUE(fs::is_regular_file(store() / "zz"));
		EXPECT_EQ(slurp(store() / "zz"), "");
	} else {
		expect_failure(r, samefile);
		EXPECT_FALSE(fs::exists(store() / "zz"));
	}
	EXPECT_EQ(r.out, "");
	// The run read the link more than once, so it saw it change.
	std::string log = fslog();
	if (!windows()) {
		EXPECT_GE(std::count(log.begin(), log.end(), '\n'), 2) << log;
	}
}

INSTANTIATE_TEST_SUITE_P(Starts, Flip, ::testing::Values(0, 1),
                         [](const auto& p) { return std::string(p.param == 0 ? "ZzFirst" : "DataFirst"); });

// Standard input that is the regular file the run would empty: refused before it is
// emptied, the file left as it was. A device such as /dev/null, which is never
// emptied, and an input that is only read, go as any other.
struct Input {
	const char* name;
	const char* prog;
	const char* input;  // the file on standard input
	const char* err;    // the expected message, "" for a run that does its job
};

const Input inputs[] = {
	{"NumgenReadsData", "numgen", "rdata.txt", "numgen: rdata.txt is the same file as standard input\n"},
	{"OrderdiskReadsSorted", "orderdisk", "sorted.txt", "orderdisk: sorted.txt is the same file as standard input\n"},
	{"OrderdiskReadsALinkToSorted", "orderdisk", "count.txt",
         "orderdisk: sorted.txt is the same file as standard input\n"},
	{"OrderdiskReadsData", "orderdisk", "rdata.txt", ""},
	{"NumgenReadsNullAndWritesIt", "numgen", "/dev/null", ""},
};

void PrintTo(const Input& i, std::ostream* os) { *os << i.name; }

class SameFileInput : public SameFile, public ::testing::WithParamInterface<Input> {};

TEST_P(SameFileInput, OutputOnStandardInputIsRefused)
{
	const Input& i = GetParam();
	std::string prog = i.prog;
	const std::string input = i.input;
	if (input == "/dev/null") {
		if (windows())
			GTEST_SKIP() << "a link to /dev/null is no device to a Windows program";
		fs::create_symlink("/dev/null", data());
	} else if (prog == "numgen") {
		spit(data(), "3\n");
	} else {
		spit(data(), "4\n" + four);
		spit(sorted(), "4\n");
		fs::create_hard_link(sorted(), dir / "count.txt");
	}
	const fs::path out = prog == "numgen" ? data() : sorted();
	std::string before = input == "/dev/null" ? "" : slurp(out);
	Options o;
	o.stdin_path = input == "/dev/null" ? input : (dir / input).string();
	Result r = run(i.prog, "", o);
	EXPECT_EQ(r.out, "");
	if (*i.err) {
		expect_failure(r, i.err);
		EXPECT_EQ(slurp(out), before) << "the output was emptied";
	} else {
		expect_success(r);
	}
	if (input == "rdata.txt" && prog == "orderdisk") {
		EXPECT_EQ(slurp(sorted()), lines({3, 4, 5, 9}));
		EXPECT_EQ(slurp(data()), "4\n" + four);
	}
}

INSTANTIATE_TEST_SUITE_P(Inputs, SameFileInput, ::testing::ValuesIn(inputs), named);

}  // namespace
}  // namespace e2e
