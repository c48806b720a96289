// No file emptied, and none created, by a name that leads to what the run reads, end
// to end: rdata.txt whose file cannot be looked up, links longer than a path may be,
// a link that changes at every read of it, and standard input that is the output.

#include "harness.h"
#include "mount.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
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

// The names of a folder, sorted, each with "/" after it where it is a folder.
std::vector<std::string> names(const fs::path& at)
{
	std::vector<std::string> v;
	for (const auto& e : fs::directory_iterator(at))
		v.push_back(e.path().filename().string() + (e.is_directory() && !e.is_symlink() ? "/" : ""));
	std::sort(v.begin(), v.end());
	return v;
}

// A file system that folds case (fullfs --fold), where sorted.txt leads to
// RDATA.TXT, which is rdata.txt's name there, absent or not: a name is no proof of
// another file, the file open is. Refused, and nothing created.
struct Fold {
	const char* name;
	bool data;  // rdata.txt stands
	const char* count;
};

const Fold folds[] = {
	{"DataAbsentCountZero", false, "0"},
	{"DataAbsentCountThree", false, "3"},
	{"DataStandsCountThree", true, "3"},
};

void PrintTo(const Fold& f, std::ostream* os) { *os << f.name; }

struct SameFileFolded : FullFs, ::testing::WithParamInterface<Fold> {
	SameFileFolded() { fsargs = {"--fold"}; }
};

TEST_P(SameFileFolded, LinkInOtherCaseIsRefused)
{
	const Fold& f = GetParam();
	if (f.data)
		spit(store() / "rdata.txt", text);
	fs::create_symlink("RDATA.TXT", store() / "sorted.txt");
	// The staging folds: the name in other case leads to the file.
	if (f.data) {
		ASSERT_EQ(slurp(mnt() / "RDATA.TXT"), text);
	}
	Result r = e2e::run("orderdisk", f.count, mnt());
	expect_failure(r, samefile);
	EXPECT_EQ(r.out, "");
	std::vector<std::string> expected = {"sorted.txt"};
	if (f.data)
		expected.insert(expected.begin(), "rdata.txt");
	EXPECT_EQ(names(store()), expected) << "a file was made through the link";
	if (f.data) {
		EXPECT_EQ(slurp(store() / "rdata.txt"), text);
	}
	EXPECT_TRUE(fs::is_symlink(store() / "sorted.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SameFileFolded, ::testing::ValuesIn(folds), named);

// Another program changes the folder while the run opens sorted.txt: the run is held
// (fullfs --hold) at the first look-up of a given name after its first look-up of
// sorted.txt, which comes after rdata.txt was looked at: a name on the link's way in
// the open of sorted.txt, or (RelinkData) rdata.txt, looked up again once
// sorted.txt is open. The test then acts directly in the folder under the mount and
// lets the run go on. What the run then finds is the file rdata.txt leads to by
// now: refused, and a file the open made is removed again. Under wine the first
// such look-up comes from wine's own walk of the names, after its look at
// rdata.txt all the same.
enum class Act {
	MoveFolderIn,       // a folder nodir, with x in it, moved into place
	MoveEmptyFolderIn,  // an empty folder nodir moved into place
	MakeDataAndLink,    // rdata.txt written and linked to b (ln rdata.txt b)
	ReplaceData,        // rdata.txt, which the run has open, renamed over by a link to nodir/x,
	                    // and an empty folder nodir made: the open makes x, which is rdata.txt's
	RelinkData,         // sorted.txt, just made, linked to rdata.txt's name in place of the data
	                    // file, kept as old: the run held at its look at rdata.txt after the open
};

struct Race {
	const char* name;
	Act act;
	const char* count;
};

const Race races[] = {
	{"FolderWithTheFileMovedIntoPlace", Act::MoveFolderIn, "3"},
	{"EmptyFolderMovedIntoPlace", Act::MoveEmptyFolderIn, "0"},
	{"DataMadeAndHardLinkedToTheTarget", Act::MakeDataAndLink, "3"},
	{"DataReplacedByALinkToTheTarget", Act::ReplaceData, "3"},
	{"MadeFileLinkedInPlaceOfTheData", Act::RelinkData, "3"},
};

void PrintTo(const Race& c, std::ostream* os) { *os << c.name; }

struct SameFileRace : FullFs, ::testing::WithParamInterface<Race> {
	SameFileRace()
	{
		Act a = GetParam().act;
		const char* name = a == Act::MakeDataAndLink ? "/b" : a == Act::RelinkData ? "/rdata.txt"
		                                                                           : "/nodir";
		fsargs = {"--ino", std::string("--hold=") + name + ",/sorted.txt,release"};
	}
};

TEST_P(SameFileRace, ChangeDuringTheOpenIsSeen)
{
	const Race& c = GetParam();
	ASSERT_EQ(mkfifo((dir / "release").c_str(), 0600), 0);
	if (c.act == Act::MakeDataAndLink) {
		fs::create_symlink("b", store() / "sorted.txt");
	} else if (c.act == Act::RelinkData) {
		spit(store() / "rdata.txt", text);
	} else {
		if (c.act == Act::ReplaceData)
			spit(store() / "rdata.txt", text);
		else
			fs::create_symlink("nodir/x", store() / "rdata.txt");
		fs::create_symlink("nodir/x", store() / "sorted.txt");
	}
	Child ch = start("orderdisk", mnt());
	bool held = until([&] { return fslog().find("held ") != std::string::npos; });
	if (!held) {
		kill(ch);
		FAIL() << "the run was never held: " << fslog();
	}
	switch (c.act) {
	case Act::MoveFolderIn:
		fs::create_directory(store() / "moving");
		spit(store() / "moving" / "x", text);
		fs::rename(store() / "moving", store() / "nodir");
		break;
	case Act::MoveEmptyFolderIn:
		fs::create_directory(store() / "moving");
		fs::rename(store() / "moving", store() / "nodir");
		break;
	case Act::MakeDataAndLink:
		spit(store() / "rdata.txt", text);
		fs::create_hard_link(store() / "rdata.txt", store() / "b");
		break;
	case Act::RelinkData:
		fs::create_hard_link(store() / "rdata.txt", store() / "old");
		fs::create_hard_link(store() / "sorted.txt", store() / "new");
		fs::rename(store() / "new", store() / "rdata.txt");
		break;
	case Act::ReplaceData:
		fs::create_directory(store() / "nodir");
		fs::create_symlink("nodir/x", store() / "link");
		fs::rename(store() / "link", store() / "rdata.txt");
		break;
	}
	// The run waits on the FIFO's other end, so this open does not wait.
	int fd = open((dir / "release").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
	EXPECT_GE(fd, 0);
	if (fd >= 0)
		close(fd);
	Result r = wait(ch, c.count);
	expect_failure(r, samefile);
	EXPECT_EQ(r.out, "");
	if (c.act != Act::RelinkData) {
		EXPECT_TRUE(fs::is_symlink(store() / "sorted.txt"));
	}
	switch (c.act) {
	case Act::RelinkData:
		EXPECT_EQ(slurp(store() / "old"), text);
		EXPECT_EQ(slurp(store() / "rdata.txt"), "");
		EXPECT_EQ(names(store()), (std::vector<std::string>{"old", "rdata.txt"})) << "sorted.txt was left made";
		break;
	case Act::MoveFolderIn:
		EXPECT_EQ(names(store() / "nodir"), std::vector<std::string>{"x"});
		EXPECT_EQ(slurp(store() / "nodir" / "x"), text) << "the file rdata.txt leads to was emptied";
		break;
	case Act::MoveEmptyFolderIn:
		EXPECT_EQ(names(store() / "nodir"), std::vector<std::string>{}) << "x was left made";
		EXPECT_EQ(names(store()), (std::vector<std::string>{"nodir/", "rdata.txt", "sorted.txt"}));
		break;
	case Act::ReplaceData:
		EXPECT_EQ(names(store()), (std::vector<std::string>{"nodir/", "rdata.txt", "sorted.txt"}));
		if (windows()) {
			// Wine reports a file that it created through a Unix link as one that
			// stood (ERROR_ALREADY_EXISTS), so the run cannot know that it made x,
			// and leaves it, empty; Windows itself tells a file made.
			EXPECT_EQ(names(store() / "nodir"), std::vector<std::string>{"x"});
			EXPECT_EQ(slurp(store() / "nodir" / "x"), "");
		} else {
			EXPECT_EQ(names(store() / "nodir"), std::vector<std::string>{}) << "x was left made";
		}
		break;
	case Act::MakeDataAndLink:
		EXPECT_EQ(names(store()), (std::vector<std::string>{"b", "rdata.txt", "sorted.txt"}));
		EXPECT_EQ(slurp(store() / "rdata.txt"), text) << "rdata.txt was emptied";
		EXPECT_EQ(fs::hard_link_count(store() / "rdata.txt"), 2u);
		break;
	}
}

INSTANTIATE_TEST_SUITE_P(Acts, SameFileRace, ::testing::ValuesIn(races), named);

// sorted.txt a link, symbolic or hard, to an rdata.txt that the run may read but not
// write (mode 444, for a user other than root): the same-file refusal, not a failed
// create, whatever the count, and nothing changed.
struct ReadOnly {
	const char* name;
	bool hard;
	const char* count;
};

const ReadOnly readonlys[] = {
	{"SymbolicLinkCountZero", false, "0"},
	{"SymbolicLinkCountThree", false, "3"},
	{"HardLinkCountZero", true, "0"},
	{"HardLinkCountThree", true, "3"},
};

void PrintTo(const ReadOnly& c, std::ostream* os) { *os << c.name; }

class SameFileReadOnly : public SameFile, public ::testing::WithParamInterface<ReadOnly> {};

TEST_P(SameFileReadOnly, LinkToDataNotWritableIsTheSameFile)
{
	const ReadOnly& c = GetParam();
	Options o;
	// Root writes a file of mode 444; wine, which cannot run as another user with
	// this run's prefix, shows the mode as the read-only attribute all the same.
	o.nobody = !windows();
	std::string why;
	if (o.nobody && !reachable("orderdisk", &why))
		GTEST_SKIP() << why;
	spit(data(), text);
	if (c.hard)
		fs::create_hard_link(data(), sorted());
	else
		fs::create_symlink("rdata.txt", sorted());
	using p = fs::perms;
	fs::permissions(data(), p::owner_read | p::group_read | p::others_read, fs::perm_options::replace);
	if (o.nobody && geteuid() == 0) {
		ASSERT_EQ(chown(dir.c_str(), nobodyid, nobodyid), 0);
	}
	Result r = run("orderdisk", c.count, o);
	expect_failure(r, samefile);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(slurp(data()), text);
	EXPECT_EQ(names(dir), (std::vector<std::string>{"rdata.txt", "sorted.txt"}));
	EXPECT_EQ(c.hard, !fs::is_symlink(sorted()));
}

INSTANTIATE_TEST_SUITE_P(Links, SameFileReadOnly, ::testing::ValuesIn(readonlys), named);

// A limit, not a promise: one folder seen through two mounts (fullfs --ino, a
// pass-through view with the real inode numbers, as bindfs gives) holds one file
// under two device numbers, and no comparison by identity can tell them one.
// sorted.txt, a link to rdata.txt through the other mount, is emptied as another
// file before the data is read, the run reads an empty data file (whose missing
// values read as 0) and ends with status 0: the data is lost, as the programs'
// documentation states among their limits. This shows what happens, so that a
// change to it is seen and the documentation changed with it. (Under wine the
// Windows build happens to see them as one file.)
struct TwoMounts : FullFs {
	TwoMounts() { fsargs = {"--ino"}; }
};

TEST_F(TwoMounts, KnownLimitDataLostThroughASecondMountOfItsFolder)
{
	spit(store() / "rdata.txt", text);
	fs::create_symlink(mnt() / "rdata.txt", store() / "sorted.txt");
	struct stat a, b;
	ASSERT_EQ(stat((store() / "rdata.txt").c_str(), &a), 0);
	ASSERT_EQ(stat((mnt() / "rdata.txt").c_str(), &b), 0);
	ASSERT_EQ(a.st_ino, b.st_ino) << "the second mount shows other inode numbers";
	ASSERT_NE(a.st_dev, b.st_dev);
	Result r = e2e::run("orderdisk", "3", store());
	EXPECT_EQ(r.out, "");
	EXPECT_TRUE(fs::is_symlink(store() / "sorted.txt"));
	if (windows()) {
		// Wine gives one volume to its whole drive Z: and the inode number as the
		// file id, so that under wine the two are one file after all.
		expect_failure(r, samefile);
		EXPECT_EQ(slurp(store() / "rdata.txt"), text);
		return;
	}
	expect_success(r);
	EXPECT_EQ(slurp(store() / "rdata.txt"), lines({0, 0, 0})) << "the run kept the data: the limit has moved";
}

}  // namespace
}  // namespace e2e
