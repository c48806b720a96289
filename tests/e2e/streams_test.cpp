// The standard streams and read errors, for all three programs end to end: a read
// that fails with an error ends the run with the message and status 1, and nothing
// is written; a closed standard stream never lends its number to a data file; and
// what a program does not read from standard input stays there for the next one.

#include "harness.h"

#include <algorithm>
#include <sstream>

namespace e2e {
namespace {

const std::string data = "5\n3\n9\n1\n";

class Streams : public Sandbox {
protected:
	fs::path file(const char* name) { return dir / name; }
};

// The values of a number list, one per line.
std::vector<int64_t> numbers(const std::string& text)
{
	std::vector<int64_t> v;
	std::istringstream in(text);
	for (int64_t x; in >> x;)
		v.push_back(x);
	return v;
}

// Each program with a folder as standard input, whose reads fail.
struct Folder {
	const char* prog;
	const char* output;  // the file it creates, which must stay empty, or nullptr
};

const Folder folders[] = {{"ordercon", nullptr}, {"numgen", "rdata.txt"}, {"orderdisk", "sorted.txt"}};

void PrintTo(const Folder& f, std::ostream* os) { *os << f.prog; }

class StreamsFolder : public Streams, public ::testing::WithParamInterface<Folder> {};

TEST_P(StreamsFolder, FolderAsStandardInput)
{
	if (windows())
		GTEST_SKIP() << "a folder cannot stand as a Windows program's standard input";
	const Folder& f = GetParam();
	spit(file("rdata.txt"), data);
	Options o;
	o.stdin_path = "/";
	Result r = run(f.prog, "", o);
	expect_failure(r, std::string(f.prog) + ": error reading standard input: Is a directory\n");
	EXPECT_EQ(r.out, "");
	if (f.output) {
		EXPECT_TRUE(fs::exists(file(f.output)));
		EXPECT_EQ(slurp(file(f.output)), "");
	}
}

INSTANTIATE_TEST_SUITE_P(Programs, StreamsFolder, ::testing::ValuesIn(folders),
                         [](const auto& p) { return std::string(p.param.prog); });

// Every read of /proc/self/mem at its start fails with an I/O error.
TEST_F(Streams, DataFileWhoseReadsFail)
{
	if (windows())
		GTEST_SKIP() << "Windows has no /proc/self/mem";
	fs::create_symlink("/proc/self/mem", file("rdata.txt"));
	spit(file("sorted.txt"), "old\n");
	Result r = run("orderdisk", "5\n");
	expect_failure(r, "orderdisk: error reading rdata.txt: Input/output error\n");
	EXPECT_EQ(slurp(file("sorted.txt")), "");

	// With no value to read, the file is never read.
	r = run("orderdisk", "0\n");
	expect_success(r);
}

// A closed standard input reads as an empty one: no count. orderdisk must not take
// its count from rdata.txt, which would get the number of standard input.
TEST_F(Streams, ClosedStandardInputHasNoCount)
{
	if (windows())
		GTEST_SKIP() << "wine opens a file of its own on a closed descriptor 0, which the program then sees as its standard input";
	Options o;
	o.closed = {0};
	spit(file("rdata.txt"), data);
	Result r = run("orderdisk", "", o);
	expect_success(r);
	EXPECT_EQ(slurp(file("sorted.txt")), "");
	EXPECT_EQ(slurp(file("rdata.txt")), data);

	r = run("ordercon", "", o);
	EXPECT_EQ(r.out, "");
	expect_success(r);

	r = run("numgen", "", o);
	expect_success(r);
	EXPECT_EQ(slurp(file("rdata.txt")), "");
}

// ordercon's output fails on a closed standard output; the other two do not use
// it, and their files must not get its number.
TEST_F(Streams, ClosedStandardOutput)
{
	Options o;
	o.closed = {1};
	Result r = run("ordercon", "3 2 1 3", o);
	expect_failure(r, "ordercon: error writing standard output: Bad file descriptor\n");

	r = run("numgen", "4", o);
	expect_success(r);
	r = run("orderdisk", "4", o);
	expect_success(r);
	std::vector<int64_t> v = numbers(slurp(file("rdata.txt")));
	EXPECT_EQ(v.size(), 4u);
	std::sort(v.begin(), v.end());
	EXPECT_EQ(slurp(file("sorted.txt")), lines(v));
}

// With standard error closed the message has nowhere to go, but the run still fails,
// and it must not land in sorted.txt, which would get the number of standard error.
TEST_F(Streams, ClosedStandardError)
{
	Options o;
	o.closed = {2};
	Result r = run("orderdisk", "3", o);
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(slurp(file("sorted.txt")), "");

	r = run("ordercon", "3 2 1 3", o);
	EXPECT_EQ(r.out, lines({1, 2, 3}));
	expect_success(r);
}

// What a program leaves unread on a seekable standard input, the next program of
// the script reads: { prog; cat; } < in.txt.
struct Rest {
	const char* name;
	const char* prog;
	std::string in;
	std::string out;   // what prog prints, "\n" standing for the line end
	std::string rest;  // what cat prints after it, byte for byte
};

const Rest rests[] = {
	{"OrderconSpaceAfter", "ordercon", "3 1 2 3 rest\n", "1\n2\n3\n", " rest\n"},
	{"OrderconLineEndAfter", "ordercon", "2\n9 8\nrest\n", "8\n9\n", "\nrest\n"},
	{"OrderconWordForCount", "ordercon", "ten 1 2\n", "", "ten 1 2\n"},
	{"NumgenCount", "numgen", "3 100 200\n", "", " 100 200\n"},
	{"OrderdiskCount", "orderdisk", "2\n100\n", "", "\n100\n"},
};

void PrintTo(const Rest& r, std::ostream* os) { *os << r.name; }

class StreamsRest : public Streams, public ::testing::WithParamInterface<Rest> {};

TEST_P(StreamsRest, UnreadInputStaysForTheNextProgram)
{
	const Rest& c = GetParam();
	spit(file("rdata.txt"), data);
	spit(file("in.txt"), c.in);
	Result r = shell("{ " + command(c.prog) + "; cat; } < in.txt", dir);
	expect_success(r);
	EXPECT_EQ(r.out, eol(c.out) + c.rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamsRest, ::testing::ValuesIn(rests),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace e2e
