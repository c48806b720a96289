// The files of all three programs end to end where one cannot be used: a folder in
// the place of a file, and a full disk under what a program writes (standard output
// for ordercon). A run that needs that file fails with the one line and status 1.

#include "harness.h"

namespace e2e {
namespace {

// A write that fails on /dev/full, which stands in place of the file written.
struct Full {
	const char* name;
	const char* prog;
	const char* output;  // the file linked to /dev/full, or nullptr for standard output
	const char* in;      // standard input
	const char* err;     // the expected message
};

const Full fulls[] = {
	{"Ordercon", "ordercon", nullptr, "3 3 2 1", "ordercon: error writing standard output: No space left on device\n"},
	{"Numgen", "numgen", "rdata.txt", "100000", "numgen: error writing rdata.txt: No space left on device\n"},
	{"Orderdisk", "orderdisk", "sorted.txt", "4", "orderdisk: error writing sorted.txt: No space left on device\n"},
};

void PrintTo(const Full& f, std::ostream* os) { *os << f.name; }

class FullDisk : public Sandbox, public ::testing::WithParamInterface<Full> {};

TEST_P(FullDisk, WriteFailsWithTheReason)
{
	if (windows())
		GTEST_SKIP() << "Windows has no /dev/full";
	const Full& f = GetParam();
	Options o;
	if (f.output)
		fs::create_symlink("/dev/full", dir / f.output);
	else
		o.stdout_full = true;
	if (std::string(f.prog) == "orderdisk")
		spit(data(), four);
	Result r = run(f.prog, f.in, o);
	expect_failure(r, f.err);
	if (f.output) {
		EXPECT_EQ(r.out, "");
	}
}

INSTANTIATE_TEST_SUITE_P(Programs, FullDisk, ::testing::ValuesIn(fulls), named);

// A folder in the place of a file that a program opens: it fails at the open, or,
// where orderdisk has no value to read, it does not open rdata.txt at all.
struct InPlace {
	const char* name;
	const char* prog;
	const char* folder;  // the file a folder stands in place of
	const char* in;      // standard input
	const char* err;     // the expected message, "" for a run that does its job
};

const InPlace inplaces[] = {
	{"NumgenData", "numgen", "rdata.txt", "5", "numgen: cannot create rdata.txt: Is a directory\n"},
	{"OrderdiskData", "orderdisk", "rdata.txt", "1", "orderdisk: cannot open rdata.txt: Is a directory\n"},
	{"OrderdiskDataCountZero", "orderdisk", "rdata.txt", "0", ""},
	{"OrderdiskSorted", "orderdisk", "sorted.txt", "4", "orderdisk: cannot create sorted.txt: Is a directory\n"},
	{"OrderdiskSortedCountZero", "orderdisk", "sorted.txt", "0",
         "orderdisk: cannot create sorted.txt: Is a directory\n"},
	{"OrderdiskSortedNoCount", "orderdisk", "sorted.txt", "", "orderdisk: cannot create sorted.txt: Is a directory\n"},
};

void PrintTo(const InPlace& f, std::ostream* os) { *os << f.name; }

class FolderInPlace : public Sandbox, public ::testing::WithParamInterface<InPlace> {};

TEST_P(FolderInPlace, OfAFileTheProgramOpens)
{
	const InPlace& f = GetParam();
	const std::string place = f.folder;
	if (place != "rdata.txt")
		spit(data(), four);
	fs::create_directory(dir / place);
	Result r = run(f.prog, f.in);
	if (*f.err)
		expect_failure(r, f.err);
	else
		expect_success(r);
	EXPECT_EQ(r.out, "");
	EXPECT_TRUE(fs::is_directory(dir / place));
	if (place == "sorted.txt") {
		EXPECT_EQ(slurp(data()), four) << "rdata.txt changed";
	}
	if (std::string(f.prog) == "orderdisk" && place == "rdata.txt") {
		EXPECT_TRUE(fs::exists(sorted()));
		EXPECT_EQ(slurp(sorted()), "");
	}
}

INSTANTIATE_TEST_SUITE_P(Programs, FolderInPlace, ::testing::ValuesIn(inplaces), named);

}  // namespace
}  // namespace e2e
