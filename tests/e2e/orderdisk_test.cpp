// orderdisk end to end: rdata.txt and standard input in; sorted.txt, standard
// output, standard error and exit status compared byte for byte.

#include "harness.h"
#include "oracle/oracle.h"

#include <algorithm>
#include <random>
#include <unistd.h>

namespace e2e {
namespace {

const char* const absent = nullptr;
const std::string refused = "orderdisk: count 131072 is more than the 131071 values that fit\n";
const std::string refusedmax = "orderdisk: count 2147483647 is more than the 131071 values that fit\n";
const std::string outofrange = "orderdisk: count out of range, more than the 131071 values that fit\n";

struct Case {
	const char* name;
	const char* data;    // what rdata.txt holds, or absent
	std::string in;      // standard input
	std::string sorted;  // expected sorted.txt, "\n" standing for the line end
	std::string err;     // expected standard error
	int status;
};

const Case cases[] = {
	{"Four", four.c_str(), "4", "1\n3\n5\n9\n", "", 0},
	{"TwoOfFour", four.c_str(), "2", "3\n5\n", "", 0},
	{"SixOfFour", four.c_str(), "6", "0\n0\n1\n3\n5\n9\n", "", 0},
	{"OneOfFour", four.c_str(), "1", "5\n", "", 0},
	{"WordStopsTheReads", "5\nword\n7\n", "3", "0\n0\n5\n", "", 0},
	{"CountZero", four.c_str(), "0", "", "", 0},
	{"CountNegative", four.c_str(), "-3", "", "", 0},
	{"EmptyInput", four.c_str(), "", "", "", 0},
	{"WordForCount", four.c_str(), "four", "", "", 0},
	{"NoDataCountZero", absent, "0", "", "", 0},
	{"NoDataCountNegative", absent, "-1", "", "", 0},
	{"NoDataNoCount", absent, "", "", "", 0},
	{"Negatives", "-4\n7\n-10\n", "3", "-10\n-4\n7\n", "", 0},
	{"Repeats", "2\n2\n1\n2\n", "4", "1\n2\n2\n2\n", "", 0},
	{"OnlyTheCountIsRead", four.c_str(), "3 100 200", "3\n5\n9\n", "", 0},
	{"CarriageReturns", "5\r\n3\r\n9\r\n1\r\n", "4", "1\n3\n5\n9\n", "", 0},
	{"OneLineManyValues", "5 3\t9\v\f1", "4", "1\n3\n5\n9\n", "", 0},
	{"Extremes", "2147483647\n-2147483648\n0\n-1\n", "4", "-2147483648\n-1\n0\n2147483647\n", "", 0},
	{"OutOfRangeClamps", "99999999999\n-99999999999\n", "2", "-2147483648\n2147483647\n", "", 0},
	{"EmptyData", "", "2", "0\n0\n", "", 0},
	{"NoData", absent, "1", "", "orderdisk: cannot open rdata.txt: No such file or directory\n", 1},
	{"CountAboveCapacity", four.c_str(), "131072", "", refused, 1},
	{"LargestCount", four.c_str(), "2147483647", "", refusedmax, 1},
	{"CountJustBeyondRange", four.c_str(), "2147483648", "", outofrange, 1},
	{"CountFarBeyondRange", four.c_str(), "99999999999", "", outofrange, 1},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Orderdisk : public Sandbox {};

class OrderdiskTable : public Orderdisk, public ::testing::WithParamInterface<Case> {};

TEST_P(OrderdiskTable, MatchesTheRow)
{
	const Case& c = GetParam();
	if (c.data)
		spit(data(), c.data);
	// An old, longer result, which every run must replace.
	std::string old;
	for (int i = 0; i < 50; i++)
		old += "123456\n";
	spit(sorted(), old);

	Result r = run("orderdisk", c.in);
	EXPECT_EQ(r.out, "");
	if (c.status != 0) {
		expect_failure(r, c.err);
	} else {
		expect_success(r);
	}
	EXPECT_TRUE(fs::exists(sorted()));
	EXPECT_EQ(slurp(sorted()), eol(c.sorted));
	if (c.data)
		EXPECT_EQ(slurp(data()), c.data) << "rdata.txt changed";
	else
		EXPECT_FALSE(fs::exists(data()));
}

INSTANTIATE_TEST_SUITE_P(Cases, OrderdiskTable, ::testing::ValuesIn(cases), named);

TEST_F(Orderdisk, CreatesSortedFile)
{
	spit(data(), four);
	Result r = run("orderdisk", "4");
	expect_success(r);
	EXPECT_EQ(slurp(sorted()), lines({1, 3, 5, 9}));
}

TEST_F(Orderdisk, SortsAFullTableFromNumgen)
{
	Result made = run("numgen", "131071");
	ASSERT_EQ(made.status, 0) << "standard error: " << made.err;
	std::vector<int64_t> v = values(slurp(data()));
	ASSERT_EQ(v.size(), 131071u);
	expect_sorts(v);
}

TEST_F(Orderdisk, SortsAFullTableWithExtremes)
{
	std::mt19937 rng(7);
	std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
	std::uniform_int_distribution<int32_t> few(-3, 3);
	std::vector<int64_t> v;
	for (int32_t i = 0; i < 131071; i++) {
		switch (i % 16) {
		case 0: v.push_back(INT32_MIN); break;
		case 1: v.push_back(INT32_MAX); break;
		case 2:
		case 3:
		case 4: v.push_back(few(rng)); break;
		default: v.push_back(any(rng)); break;
		}
	}
	std::shuffle(v.begin(), v.end(), rng);
	expect_sorts(v);
}

TEST_F(Orderdisk, ReadsNoFurtherThanTheCount)
{
	std::vector<int64_t> v;
	for (int64_t i = 0; i < 1000; i++)
		v.push_back((i * 7919) % 1000 - 500);
	std::string text = lines(v) + "this is never read\n";
	spit(data(), text);
	Result made = run("orderdisk", "600");
	ASSERT_EQ(made.status, 0) << "standard error: " << made.err;
	std::vector<int64_t> s(v.begin(), v.begin() + 600);
	std::sort(s.begin(), s.end());
	EXPECT_TRUE(slurp(sorted()) == lines(s));
	EXPECT_TRUE(slurp(data()) == text);
}

// Arrangements that defeat the middle-slot pivot split off one value per range;
// the sort must keep its stack small all the same.
class OrderdiskAdversary : public Orderdisk, public ::testing::WithParamInterface<bool> {};

TEST_P(OrderdiskAdversary, SortsWithin256KiBOfStack)
{
	if (windows())
		GTEST_SKIP() << "a Windows program's stack is fixed in its header and cannot be lowered for one run";
	if (emulated())
		GTEST_SKIP() << "qemu-user gives the program a stack of its own, which the limit does not reach";
	Options o;
	o.stack_limit = 256 * 1024;
	std::vector<int32_t> a = adversary(131071, GetParam());
	expect_sorts(std::vector<int64_t>(a.begin(), a.end()), o);
}

// The Windows programs run on the 2 MiB that their header reserves (which the
// import check confirms); no limit can be set from outside, so this is the run.
TEST_P(OrderdiskAdversary, SortsOnTheStackWindowsReserves)
{
	if (!windows())
		GTEST_SKIP() << "only the Windows build runs on its header's 2 MiB; here the 256 KiB case covers it";
	std::vector<int32_t> a = adversary(131071, GetParam());
	expect_sorts(std::vector<int64_t>(a.begin(), a.end()));
}

INSTANTIATE_TEST_SUITE_P(Arrangements, OrderdiskAdversary, ::testing::Bool(),
                         [](const auto& p) { return std::string(p.param ? "PivotLargest" : "PivotSmallest"); });

TEST_F(Orderdisk, StoppedWhileWaitingLeavesEmptySortedFile)
{
	spit(data(), four);
	spit(sorted(), "old\nresult\n");
	Child c = start("orderdisk", dir);
	EXPECT_TRUE(until([&] { return fs::file_size(sorted()) == 0; }));
	kill(c);
	EXPECT_TRUE(fs::exists(sorted()));
	EXPECT_EQ(slurp(sorted()), "");
	EXPECT_EQ(slurp(data()), four);
}

TEST_F(Orderdisk, DataCreatedAfterTheStartIsNotUsed)
{
	Child c = start("orderdisk", dir);
	// sorted.txt appears once both files have been opened.
	ASSERT_TRUE(until([&] { return fs::exists(sorted()); }));
	spit(data(), four);
	Result r = wait(c, "4\n");
	expect_failure(r, "orderdisk: cannot open rdata.txt: No such file or directory\n");
	EXPECT_EQ(slurp(sorted()), "");
	EXPECT_EQ(slurp(data()), four);
}

// sorted.txt that is rdata.txt under another name: emptying it would destroy the
// data, so the run refuses before it empties anything, whatever the count.
struct Alias {
	const char* name;
	bool symbolic;  // a symbolic link, or else a hard link
	const char* count;
};

const Alias aliases[] = {
	{"SymbolicLinkCountZero", true, "0"},
	{"SymbolicLinkCountFive", true, "5"},
	{"HardLinkCountZero", false, "0"},
	{"HardLinkCountFive", false, "5"},
};

void PrintTo(const Alias& a, std::ostream* os) { *os << a.name; }

class OrderdiskAlias : public Orderdisk, public ::testing::WithParamInterface<Alias> {};

TEST_P(OrderdiskAlias, SortedFileIsTheDataFile)
{
	const Alias& a = GetParam();
	const std::string text = "5\n3\n9\n1\n7\n";
	spit(data(), text);
	if (a.symbolic)
		fs::create_symlink("rdata.txt", sorted());
	else
		fs::create_hard_link(data(), sorted());
	Result r = run("orderdisk", a.count);
	expect_failure(r, "orderdisk: sorted.txt is the same file as rdata.txt\n");
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(slurp(data()), text);
	EXPECT_EQ(fs::is_symlink(sorted()), a.symbolic);
}

INSTANTIATE_TEST_SUITE_P(Links, OrderdiskAlias, ::testing::ValuesIn(aliases), named);

// rdata.txt that this run cannot open: without the right to read it (mode 200), or
// absent. sorted.txt that leads to it all the same, by a link that stands or one that
// would create it, must be refused as the readable case is, whatever the count,
// emptying and creating nothing; where it leads elsewhere, each run ends as before.
enum class Stage {
	WriteOnlyHardLink,      // rdata.txt of mode 200, sorted.txt a hard link to it
	WriteOnlySymbolicLink,  // the same, sorted.txt a symbolic link to it
	WriteOnlyApart,         // rdata.txt of mode 200, sorted.txt a file of its own
	Dangling,               // sorted.txt -> rdata.txt, which is absent
	DanglingDotSlash,       // sorted.txt -> ./rdata.txt, absent
	DanglingChain,          // sorted.txt -> link.txt -> rdata.txt, absent
	BothDangling,           // sorted.txt -> new.txt and rdata.txt -> new.txt, absent
	DanglingElsewhere,      // sorted.txt -> other.txt, absent, and rdata.txt absent
	DanglingElsewhereData,  // sorted.txt -> other.txt, absent, and rdata.txt as usual
};

struct Unopened {
	const char* name;
	Stage stage;
	const char* count;
	const char* err;  // the expected message, "" for a run that does its job
};

const std::string samefile = "orderdisk: sorted.txt is the same file as rdata.txt\n";

const Unopened unopened[] = {
	{"WriteOnlyHardLinkCountZero", Stage::WriteOnlyHardLink, "0", samefile.c_str()},
	{"WriteOnlyHardLinkCountFour", Stage::WriteOnlyHardLink, "4", samefile.c_str()},
	{"WriteOnlySymbolicLinkCountZero", Stage::WriteOnlySymbolicLink, "0", samefile.c_str()},
	{"WriteOnlySymbolicLinkCountFour", Stage::WriteOnlySymbolicLink, "4", samefile.c_str()},
	{"WriteOnlyApartCountZero", Stage::WriteOnlyApart, "0", ""},
	{"WriteOnlyApartCountFour", Stage::WriteOnlyApart, "4", "orderdisk: cannot open rdata.txt: Permission denied\n"},
	{"DanglingCountZero", Stage::Dangling, "0", samefile.c_str()},
	{"DanglingCountThree", Stage::Dangling, "3", samefile.c_str()},
	{"DanglingDotSlashCountThree", Stage::DanglingDotSlash, "3", samefile.c_str()},
	{"DanglingChainCountZero", Stage::DanglingChain, "0", samefile.c_str()},
	{"BothDanglingCountZero", Stage::BothDangling, "0", samefile.c_str()},
	{"DanglingElsewhereCountZero", Stage::DanglingElsewhere, "0", ""},
	{"DanglingElsewhereCountThree", Stage::DanglingElsewhere, "3",
         "orderdisk: cannot open rdata.txt: No such file or directory\n"},
	{"DanglingElsewhereDataCountFour", Stage::DanglingElsewhereData, "4", ""},
};

void PrintTo(const Unopened& u, std::ostream* os) { *os << u.name; }

class OrderdiskUnopened : public Orderdisk, public ::testing::WithParamInterface<Unopened> {};

TEST_P(OrderdiskUnopened, SortedFileLeadsToADataFileNotOpened)
{
	const Unopened& u = GetParam();
	const std::string text = "5\n3\n9\n1\n7\n";
	bool writeonly = u.stage == Stage::WriteOnlyHardLink || u.stage == Stage::WriteOnlySymbolicLink ||
	                 u.stage == Stage::WriteOnlyApart;
	if (writeonly && windows())
		GTEST_SKIP() << "Windows has no mode 200, which wine could stage only for a user other than root, "
				"who cannot use this run's wine prefix";
	std::string why;
	if (writeonly && !reachable("orderdisk", &why))
		GTEST_SKIP() << why;
	Options o;
	if (writeonly) {
		// The right to read is what root always has: the run goes as nobody.
		o.nobody = true;
		spit(data(), text);
		if (geteuid() == 0) {
			ASSERT_EQ(chown(dir.c_str(), nobodyid, nobodyid), 0);
			ASSERT_EQ(chown(data().c_str(), nobodyid, nobodyid), 0);
		}
		fs::permissions(data(), fs::perms::owner_write, fs::perm_options::replace);
	}
	switch (u.stage) {
	case Stage::WriteOnlyHardLink: fs::create_hard_link(data(), sorted()); break;
	case Stage::WriteOnlySymbolicLink: fs::create_symlink("rdata.txt", sorted()); break;
	case Stage::WriteOnlyApart: spit(sorted(), "old\n"); break;
	case Stage::Dangling: fs::create_symlink("rdata.txt", sorted()); break;
	case Stage::DanglingDotSlash: fs::create_symlink("./rdata.txt", sorted()); break;
	case Stage::DanglingChain:
		fs::create_symlink("link.txt", sorted());
		fs::create_symlink("rdata.txt", dir / "link.txt");
		break;
	case Stage::BothDangling:
		fs::create_symlink("new.txt", sorted());
		fs::create_symlink("new.txt", data());
		break;
	case Stage::DanglingElsewhere: fs::create_symlink("other.txt", sorted()); break;
	case Stage::DanglingElsewhereData:
		spit(data(), text);
		fs::create_symlink("other.txt", sorted());
		break;
	}
	if (writeonly && geteuid() == 0) {
		ASSERT_EQ(lchown(sorted().c_str(), nobodyid, nobodyid), 0);
	}
	bool elsewhere = u.stage == Stage::DanglingElsewhere;
	std::string err = u.err;
	// Under wine a link whose file is absent shows as no file at all, and where
	// rdata.txt is absent too the Windows build cannot tell where it leads.
	if (elsewhere && windows())
		err = samefile;

	Result r = run("orderdisk", u.count, o);
	if (err.empty())
		expect_success(r);
	else
		expect_failure(r, err);
	EXPECT_EQ(r.out, "");
	if (writeonly) {
		fs::permissions(data(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
		EXPECT_EQ(slurp(data()), text) << "rdata.txt changed";
	} else if (u.stage == Stage::DanglingElsewhereData) {
		EXPECT_EQ(slurp(data()), text) << "rdata.txt changed";
	} else {
		EXPECT_FALSE(fs::exists(data())) << "rdata.txt made through the link";
	}
	if (u.stage == Stage::WriteOnlyApart) {
		EXPECT_EQ(slurp(sorted()), "");
	} else if (u.stage != Stage::WriteOnlyHardLink) {
		EXPECT_TRUE(fs::is_symlink(sorted()));
	}
	if (u.stage == Stage::BothDangling) {
		EXPECT_FALSE(fs::exists(dir / "new.txt"));
	}
	if (elsewhere) {
		EXPECT_EQ(fs::exists(dir / "other.txt"), !windows());
	}
	if (u.stage == Stage::DanglingElsewhereData) {
		EXPECT_EQ(slurp(dir / "other.txt"), lines({1, 3, 5, 9}));
	}
}

INSTANTIATE_TEST_SUITE_P(Links, OrderdiskUnopened, ::testing::ValuesIn(unopened), named);

// A byte 0x1A ends a Windows text file and is junk elsewhere: either way the reading
// stops there, and both builds write the same result. Also where it follows 4094
// other bytes, where a reader that takes a byte at a time through some C libraries'
// buffers would see past it.
TEST_F(Orderdisk, ByteOneAStopsTheReads)
{
	spit(data(), "5\r\n3\r\n\x1a\r\n9\r\n1\r\n");
	Result r = run("orderdisk", "4");
	expect_success(r);
	EXPECT_EQ(slurp(sorted()), lines({0, 0, 3, 5}));

	std::string text;
	for (int i = 0; i < 1364; i++)
		text += "1\r\n";
	text += "7\n\x1a";
	for (int i = 0; i < 100; i++)
		text += "9\r\n";
	ASSERT_EQ(text.find('\x1a'), 4094u);
	spit(data(), text);
	r = run("orderdisk", "1400");
	expect_success(r);
	std::vector<int64_t> want(35, 0);
	want.insert(want.end(), 1364, 1);
	want.push_back(7);
	EXPECT_TRUE(slurp(sorted()) == lines(want));
}

}  // namespace
}  // namespace e2e
