// The files of all three programs end to end where one cannot be used: a folder in
// the place of a file, a full disk under what a program writes (standard output
// for ordercon), the limit on a file's size, and a FIFO in the place of the file
// written whose reader has gone. A run that needs that file fails with the one line
// and status 1.

#include "harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A write beyond the limit on the size of a file (ulimit -f: 1 KiB, which the lines
// of numgen and orderdisk pass, and 1 byte for ordercon's few) fails as a full disk
// does, where the system would end the run by SIGXFSZ without a word (status 153).
struct Big {
	const char* name;
	const char* prog;
	const char* output;  // the file written, or nullptr for standard output to out.txt
	long limit;          // RLIMIT_FSIZE in bytes
	const char* in;
	const char* err;
};

const Big bigs[] = {
	{"Ordercon", "ordercon", nullptr, 1, "3 3 2 1", "ordercon: error writing standard output: File too large\n"},
	{"Numgen", "numgen", "rdata.txt", 1024, "100000", "numgen: error writing rdata.txt: File too large\n"},
	{"Orderdisk", "orderdisk", "sorted.txt", 1024, "3000", "orderdisk: error writing sorted.txt: File too large\n"},
};

void PrintTo(const Big& b, std::ostream* os) { *os << b.name; }

class SizeLimit : public Sandbox, public ::testing::WithParamInterface<Big> {};

TEST_P(SizeLimit, WriteBeyondItFailsWithTheReason)
{
	if (windows())
		GTEST_SKIP() << "Windows has no limit on the size of a file";
	const Big& b = GetParam();
	Options o;
	o.size_limit = b.limit;
	if (!b.output)
		o.stdout_path = (dir / "out.txt").string();
	if (std::string(b.prog) == "orderdisk") {
		std::string text;
		for (int i = 0; i < 3000; i++)
			text += std::to_string(i * 7919 % 3001) + "\n";
		spit(data(), text);
	}
	Result r = run(b.prog, b.in, o);
	expect_failure(r, b.err);
	EXPECT_EQ(r.out, "");
	fs::path written = b.output ? dir / b.output : dir / "out.txt";
	EXPECT_LE(fs::file_size(written), uintmax_t(b.limit)) << "the file grew beyond its limit";
}

INSTANTIATE_TEST_SUITE_P(Programs, SizeLimit, ::testing::ValuesIn(bigs), named);

// A FIFO in the place of the file that numgen or orderdisk writes, whose reader
// opens it and goes away before the first write: the write fails with EPIPE, and
// the run says so, where the system would end it by SIGPIPE without a word (status
// 141). The test opens the FIFO's other end before the run starts, so that the
// run's open does not wait, and closes it once the run has the FIFO open.
struct Fifo {
	const char* name;
	const char* prog;
	const char* fifo;
	const char* err;
};

const Fifo fifos[] = {
	{"Numgen", "numgen", "rdata.txt", "numgen: error writing rdata.txt: Broken pipe\n"},
	{"Orderdisk", "orderdisk", "sorted.txt", "orderdisk: error writing sorted.txt: Broken pipe\n"},
};

void PrintTo(const Fifo& f, std::ostream* os) { *os << f.name; }

class ReaderGone : public Sandbox, public ::testing::WithParamInterface<Fifo> {};

// Whether process pid has path open for writing. Only for writing: between its
// fork and its exec the child of the test still has the test's own reader of the
// FIFO open.
bool writing(pid_t pid, const fs::path& path)
{
	std::string proc = "/proc/" + std::to_string(pid);
	std::error_code ec;
	for (const auto& e : fs::directory_iterator(proc + "/fd", ec)) {
		std::error_code lec;
		if (fs::read_symlink(e.path(), lec) != path)
			continue;
		std::string info = slurp(proc + "/fdinfo/" + e.path().filename().string());
		size_t at = info.find("flags:");
		if (at != std::string::npos && (std::stoul(info.substr(at + 6), nullptr, 8) & O_ACCMODE) == O_WRONLY)
			return true;
	}
	return false;
}

TEST_P(ReaderGone, WriteFailsWithTheReason)
{
	if (windows())
		GTEST_SKIP() << "Windows has no FIFOs";
	const Fifo& f = GetParam();
	if (std::string(f.prog) == "orderdisk")
		spit(data(), four);
	fs::path fifo = dir / f.fifo;
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	ASSERT_GE(reader, 0);
	Child c = start(f.prog, dir);
	bool opened = until([&] { return writing(c.pid, fifo); });
	close(reader);
	if (!opened) {
		kill(c);
		FAIL() << f.prog << " never opened " << f.fifo;
	}
	Result r = wait(c, "4\n");
	expect_failure(r, f.err);
	EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, ReaderGone, ::testing::ValuesIn(fifos), named);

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
