// The files module's opens, called directly: what a failed open gives the program
// that reports it, and where the output that a run would empty is a file it reads
// (the data file, standard input), however links lead there; and the mapping of
// memory ahead of its first writes.

#include "files/files.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A failed open gives no descriptor and the reason, which main reports.
TEST(OpenIn, RefusesADirectory)
{
	opened dir = openin("/");
	EXPECT_EQ(dir.fd, -1);
	EXPECT_EQ(dir.err, EISDIR);
	opened absent = openin("/nonexistent/rdata.txt");
	EXPECT_EQ(absent.fd, -1);
	EXPECT_EQ(absent.err, ENOENT);
}

const std::string text = "5\n3\n9\n1\n";

std::string slurp(const fs::path& p)
{
	std::ifstream f(p, std::ios::binary);
	std::stringstream s;
	s << f.rdbuf();
	return s.str();
}

void spit(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Whether name is a regular file, followed through its links; false where they
// cannot be followed.
bool regular(const char* name)
{
	std::error_code ec;
	return fs::is_regular_file(fs::status(name, ec));
}

// A chain of k links to target: first -> first1 -> ... -> target; returns first.
std::string chain(const std::string& first, int k, const std::string& target)
{
	std::string to = target;
	for (int i = k - 1; i >= 1; i--) {
		std::string name = first + std::to_string(i);
		fs::create_symlink(to, name);
		to = name;
	}
	fs::create_symlink(to, first);
	return first;
}

// A link 1000 folders deep that leads back up to target: the link to it and its
// own target, joined, are longer than a path may be.
void deeplink(const std::string& link, const std::string& target)
{
	std::string down, up;
	for (int i = 0; i < 1000; i++) {
		down += "d/";
		up += "../";
	}
	fs::create_directories(down);
	fs::create_symlink(up + target, down + "link");
	fs::create_symlink(down + "link", link);
	ASSERT_GT(down.size() + up.size() + target.size(), size_t(PATH_MAX));
}

// The folder each case runs in, the current one for the opens, as the programs'.
class Folder : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::string tmpl = (fs::temp_directory_path() / "order-files-XXXXXX").string();
		ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
		dir = tmpl;
		back = fs::current_path();
		fs::current_path(dir);
	}
	void TearDown() override
	{
		fs::current_path(back);
		std::error_code ec;
		fs::remove_all(dir, ec);
	}
	fs::path dir, back;
};

// orderdisk's two opens: rdata.txt for reading, then sorted.txt apart from it.
struct Apart {
	const char* name;
	std::function<void()> stage;      // in the folder, which is empty
	refusal why;                      // what openoutnotsame refuses the file for, if anything
	int err;                          // else the error number, or where why is inunknown the look-up's
	std::vector<const char*> absent;  // names that must not stand afterwards
	const char* made;                 // a file created empty, or nullptr
};

// The data that a case keeps in the file data, which no open may change.
void data() { spit("data", text); }
void rdata() { spit("rdata.txt", text); }

const Apart aparts[] = {
	{"SortedAbsent", rdata, refusal::none, 0, {}, "sorted.txt"},
	{"SortedAFileOfItsOwn", [] { rdata(); spit("sorted.txt", "old\n"); }, refusal::none, 0, {}, nullptr},
	{"HardLink", [] { rdata(); fs::create_hard_link("rdata.txt", "sorted.txt"); }, refusal::sameasin, 0, {}, nullptr},
	{"SymbolicLink", [] { rdata(); fs::create_symlink("rdata.txt", "sorted.txt"); }, refusal::sameasin, 0, {}, nullptr},
	{"ChainOfLinks", [] { rdata(); chain("sorted.txt", 5, "rdata.txt"); }, refusal::sameasin, 0, {}, nullptr},
	{"ThroughAFolderLink",
         [] { rdata(); fs::create_directory_symlink(".", "here"); fs::create_symlink("here/rdata.txt", "sorted.txt"); },
         refusal::sameasin,
         0,
         {},
         nullptr},
	{"BothLinksToData",
         [] { data(); fs::create_symlink("data", "rdata.txt"); fs::create_symlink("data", "sorted.txt"); },
         refusal::sameasin,
         0,
         {},
         nullptr},
	{"DataFortyLinksAway", [] { data(); chain("rdata.txt", 40, "data"); fs::create_symlink("data", "sorted.txt"); }, refusal::sameasin, 0, {}, nullptr},
	{"DataDeepLink", [] { data(); deeplink("rdata.txt", "data"); fs::create_hard_link("data", "sorted.txt"); }, refusal::sameasin, 0, {}, nullptr},
	// rdata.txt absent: a link that would create it is refused, creating nothing.
	{"Dangling", [] { fs::create_symlink("rdata.txt", "sorted.txt"); }, refusal::sameasin, 0, {"rdata.txt"}, nullptr},
	{"DanglingThroughFolders",
         [] { fs::create_directory("sub"); fs::create_symlink("sub/../rdata.txt", "sorted.txt"); },
         refusal::sameasin,
         0,
         {"rdata.txt"},
         nullptr},
	{"DanglingAbsolute", [] { fs::create_symlink(fs::current_path() / "rdata.txt", "sorted.txt"); }, refusal::sameasin, 0, {"rdata.txt"}, nullptr},
	{"DanglingChain", [] { chain("sorted.txt", 12, "rdata.txt"); }, refusal::sameasin, 0, {"rdata.txt"}, nullptr},
	{"DanglingDeepLink", [] { deeplink("sorted.txt", "rdata.txt"); }, refusal::sameasin, 0, {"rdata.txt"}, nullptr},
	{"BothDangling", [] { fs::create_symlink("new.txt", "rdata.txt"); fs::create_symlink("new.txt", "sorted.txt"); }, refusal::sameasin, 0, {"new.txt"}, nullptr},
	{"DataLinksToSortedAbsent", [] { fs::create_symlink("sorted.txt", "rdata.txt"); }, refusal::sameasin, 0, {"sorted.txt"}, nullptr},
	{"DanglingElsewhere", [] { fs::create_symlink("other.txt", "sorted.txt"); }, refusal::none, 0, {"rdata.txt"}, "other.txt"},
	{"DanglingElsewhereInAFolder",
         [] { fs::create_directory("sub"); fs::create_symlink("sub/rdata.txt", "sorted.txt"); },
         refusal::none,
         0,
         {"rdata.txt"},
         "sub/rdata.txt"},
	{"DanglingElsewhereData", [] { rdata(); fs::create_symlink("other.txt", "sorted.txt"); }, refusal::none, 0, {}, "other.txt"},
	// rdata.txt that stands but cannot be looked up: nothing can be compared.
	{"DataTooManyLinks", [] { data(); chain("rdata.txt", 41, "data"); fs::create_symlink("data", "sorted.txt"); }, refusal::inunknown, ELOOP, {}, nullptr},
	{"DataTooManyLinksSortedApart", [] { data(); chain("rdata.txt", 41, "data"); }, refusal::inunknown, ELOOP, {"sorted.txt"}, nullptr},
	{"DataLoop", [] { fs::create_symlink("rdata.txt", "rdata.txt"); }, refusal::inunknown, ELOOP, {"sorted.txt"}, nullptr},
	// rdata.txt whose folder is absent or a file: nothing can be made there.
	{"DataInAnAbsentFolder", [] { fs::create_symlink("none/rdata.txt", "rdata.txt"); }, refusal::none, 0, {}, "sorted.txt"},
	{"DataUnderAFile", [] { data(); fs::create_symlink("data/rdata.txt", "rdata.txt"); }, refusal::none, 0, {}, "sorted.txt"},
	// sorted.txt that cannot be opened, as an open with O_CREAT reports it.
	{"SortedTooManyLinks", [] { rdata(); chain("sorted.txt", 41, "other.txt"); }, refusal::none, ELOOP, {"other.txt"}, nullptr},
	{"SortedAFolder", [] { rdata(); fs::create_directory("sorted.txt"); }, refusal::none, EISDIR, {}, nullptr},
	{"SortedLinkToAFolder", [] { fs::create_directory("sub"); fs::create_symlink("sub/", "sorted.txt"); }, refusal::none, EISDIR, {"rdata.txt"}, nullptr},
	{"SortedIntoAnAbsentFolder", [] { fs::create_symlink("none/x", "sorted.txt"); }, refusal::none, ENOENT, {"none"}, nullptr},
};

void PrintTo(const Apart& a, std::ostream* os) { *os << a.name; }

class OpenOutNotSame : public Folder, public ::testing::WithParamInterface<Apart> {};

TEST_P(OpenOutNotSame, RefusesWhatLeadsToTheDataFile)
{
	const Apart& a = GetParam();
	a.stage();
	const char* kept = regular("data") ? "data" : regular("rdata.txt") ? "rdata.txt"
	                                                                   : nullptr;
	std::string before = kept ? slurp(kept) : "";
	opened in = openin("rdata.txt");
	outfile out = openoutnotsame("sorted.txt", in.fd, "rdata.txt");
	EXPECT_EQ(out.why, a.why);
	EXPECT_EQ(out.err, a.err) << strerror(a.err) << ", not " << strerror(out.err);
	EXPECT_EQ(out.f != nullptr, a.why == refusal::none && a.err == 0);
	if (out.f)
		fclose(out.f);
	if (in.fd >= 0)
		close(in.fd);
	for (const char* name : a.absent)
		EXPECT_FALSE(fs::exists(fs::symlink_status(name))) << name << " was made";
	if (a.made) {
		ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(a.made))) << a.made;
		EXPECT_EQ(fs::file_size(a.made), 0u);
	}
	if (kept) {
		EXPECT_EQ(slurp(kept), before) << "the data changed";
	}
	if (out.f && !a.made) {
		EXPECT_EQ(slurp("sorted.txt"), "") << "sorted.txt not emptied";
	}
}

INSTANTIATE_TEST_SUITE_P(Links, OpenOutNotSame, ::testing::ValuesIn(aparts), named);

// A folder on the way to rdata.txt that the run cannot search: what it leads to
// cannot be known, so no output can be shown to be another file.
TEST_F(Folder, DataInAFolderNotSearchable)
{
	if (geteuid() == 0)
		GTEST_SKIP() << "root searches every folder (the end-to-end tables stage this as nobody)";
	fs::create_directory("closed");
	spit("closed/data", text);
	fs::create_hard_link("closed/data", "data2");
	fs::create_symlink("closed/data", "rdata.txt");
	fs::create_symlink("data2", "sorted.txt");
	fs::permissions("closed", fs::perms::none);
	opened in = openin("rdata.txt");
	EXPECT_EQ(in.err, EACCES);
	outfile out = openoutnotsame("sorted.txt", in.fd, "rdata.txt");
	EXPECT_EQ(out.f, nullptr);
	EXPECT_EQ(out.why, refusal::inunknown);
	EXPECT_EQ(out.err, EACCES);
	EXPECT_EQ(slurp("data2"), text);
	fs::permissions("closed", fs::perms::owner_all);
}

// Standard input that is the file the open would empty, by any name; a device
// such as /dev/null is emptied of nothing and needs no refusal.
struct Stdin {
	const char* name;
	bool apart;         // orderdisk's open of sorted.txt, or numgen's of rdata.txt
	const char* input;  // the file put on standard input
	std::function<void()> stage;
	refusal why;
};

const Stdin stdins[] = {
	{"NumgenInputIsData", false, "rdata.txt", [] { rdata(); }, refusal::sameasstdin},
	{"NumgenInputIsAHardLink", false, "count.txt", [] { rdata(); fs::create_hard_link("rdata.txt", "count.txt"); },
         refusal::sameasstdin},
	{"NumgenDataIsALinkToInput", false, "count.txt", [] { spit("count.txt", "3\n"); fs::create_symlink("count.txt", "rdata.txt"); },
         refusal::sameasstdin},
	{"NumgenInputApart", false, "count.txt", [] { rdata(); spit("count.txt", "3\n"); }, refusal::none},
	{"NumgenBothNull", false, "/dev/null", [] { fs::create_symlink("/dev/null", "rdata.txt"); }, refusal::none},
	{"OrderdiskInputIsSorted", true, "sorted.txt", [] { rdata(); spit("sorted.txt", "4\n"); }, refusal::sameasstdin},
	{"OrderdiskInputIsALinkToSorted", true, "count.txt",
         [] { rdata(); spit("sorted.txt", "4\n"); fs::create_symlink("sorted.txt", "count.txt"); }, refusal::sameasstdin},
	{"OrderdiskInputIsData", true, "rdata.txt", [] { rdata(); }, refusal::none},
	{"OrderdiskInputIsSortedThatIsData", true, "rdata.txt", [] { rdata(); fs::create_hard_link("rdata.txt", "sorted.txt"); },
         refusal::sameasin},
};

void PrintTo(const Stdin& s, std::ostream* os) { *os << s.name; }

class OpenOutStdin : public Folder, public ::testing::WithParamInterface<Stdin> {};

TEST_P(OpenOutStdin, RefusesTheFileOnStandardInput)
{
	const Stdin& s = GetParam();
	s.stage();
	const char* out = s.apart ? "sorted.txt" : "rdata.txt";
	std::string before = fs::exists(out) ? slurp(out) : "";
	int saved = dup(0);
	ASSERT_GE(saved, 0);
	int f = open(s.input, O_RDONLY);
	ASSERT_GE(f, 0) << s.input;
	ASSERT_EQ(dup2(f, 0), 0);
	close(f);
	opened in = s.apart ? openin("rdata.txt") : opened{-1, refusal::none, 0};
	outfile o = s.apart ? openoutnotsame(out, in.fd, "rdata.txt") : openout(out);
	dup2(saved, 0);
	close(saved);
	if (in.fd >= 0)
		close(in.fd);
	EXPECT_EQ(o.why, s.why);
	EXPECT_EQ(o.f != nullptr, s.why == refusal::none);
	if (o.f)
		fclose(o.f);
	else if (fs::exists(out)) {
		EXPECT_EQ(slurp(out), before) << out << " changed";
	}
}

INSTANTIATE_TEST_SUITE_P(Inputs, OpenOutStdin, ::testing::ValuesIn(stdins), named);

}  // namespace
