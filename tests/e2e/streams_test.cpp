// The standard streams and read errors, for all three programs end to end: a read
// that fails with an error, before a number or just after its digits, ends the run
// with the message and status 1, and nothing is written; a closed standard stream
// never lends its number to a data file; and what a program does not read from
// standard input stays there for the next one.

#include "harness.h"

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <termios.h>
#include <tuple>
#include <unistd.h>

namespace e2e {
namespace {

class Streams : public Sandbox {};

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
	spit(data(), four);
	Options o;
	o.stdin_path = "/";
	Result r = run(f.prog, "", o);
	expect_failure(r, std::string(f.prog) + ": error reading standard input: Is a directory\n");
	EXPECT_EQ(r.out, "");
	if (f.output) {
		EXPECT_TRUE(fs::exists(dir / f.output));
		EXPECT_EQ(slurp(dir / f.output), "");
	}
}

INSTANTIATE_TEST_SUITE_P(Programs, StreamsFolder, ::testing::ValuesIn(folders),
                         [](const auto& p) { return std::string(p.param.prog); });

// Standard input whose read fails just after the digits of a number: the digits
// still on their way are unknown, so the number is not taken as ended there.
enum class Source {
	NonBlocking,  // a pipe with O_NONBLOCK that runs dry while its writer stays open: EAGAIN
	Terminal,     // a raw pty whose other end closes while the program waits on it: EIO
	Reset,        // a TCP connection on loopback reset by its peer: ECONNRESET
};

struct ReadError {
	const char* name;
	const char* prog;
	Source source;
	std::string in;      // what arrives before the failed read
	const char* reason;  // of the native build
	const char* output;  // the file it creates, which must stay empty, or nullptr
};

const ReadError readerrors[] = {
	{"NumgenNonBlocking", "numgen", Source::NonBlocking, "13", "Resource temporarily unavailable", "rdata.txt"},
	{"OrderdiskNonBlocking", "orderdisk", Source::NonBlocking, "13", "Resource temporarily unavailable", "sorted.txt"},
	{"OrderconNonBlocking", "ordercon", Source::NonBlocking, "2 5 9", "Resource temporarily unavailable", nullptr},
	{"OrderconTerminal", "ordercon", Source::Terminal, "2 5 9", "Input/output error", nullptr},
	{"OrderdiskReset", "orderdisk", Source::Reset, "13", "Connection reset by peer", "sorted.txt"},
};

void PrintTo(const ReadError& c, std::ostream* os) { *os << c.name; }

// Whether a thread of any process is in a read of a descriptor open on path: the
// program, or under wine the conhost.exe that reads its terminal for it.
bool reading(const std::string& path)
{
	std::error_code ec;
	for (const auto& proc : fs::directory_iterator("/proc", ec)) {
		std::error_code none;
		for (const auto& task : fs::directory_iterator(proc.path() / "task", none)) {
			// "nr arg0 ...", the first argument in hexadecimal; "running" when in none.
			std::istringstream call(slurp(task.path() / "syscall"));
			long nr = -1, fd = -1;
			if (call >> nr >> std::hex >> fd && nr == SYS_read &&
			    fs::read_symlink(proc.path() / "fd" / std::to_string(fd), none) == path)
				return true;
		}
	}
	return false;
}

// Bytes that the socket fd has received and no one has read yet.
int unread(int fd)
{
	int k = -1;
	ioctl(fd, FIONREAD, &k);
	return k;
}

class StreamsReadError : public Streams, public ::testing::WithParamInterface<ReadError> {};

TEST_P(StreamsReadError, FailsJustAfterTheDigits)
{
	const ReadError& c = GetParam();
	if (windows() && c.source == Source::NonBlocking)
		GTEST_SKIP() << "wine waits on a non-blocking pipe as a Windows read of a pipe would: no EAGAIN reaches the program";
	if (windows() && c.source == Source::Terminal)
		GTEST_SKIP() << "wine's console hands a program a terminal's input by whole lines, so a read cannot fail within a number";
	if (emulated() && c.source == Source::Terminal)
		GTEST_SKIP() << "under qemu-user the program waits in the host's system calls, which this test, built for "
				"the emulated processor, cannot name";
	spit(data(), four);
	if (c.output)
		spit(dir / c.output, "old\n");

	// ours: the test's end; theirs: the program's standard input.
	int ours = -1, theirs = -1;
	std::string tty;
	if (c.source == Source::NonBlocking) {
		int p[2];
		ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
		ours = p[1];
		theirs = p[0];
		ASSERT_EQ(fcntl(theirs, F_SETFL, O_NONBLOCK), 0);
	} else if (c.source == Source::Terminal) {
		ours = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
		ASSERT_GE(ours, 0);
		ASSERT_EQ(grantpt(ours), 0);
		ASSERT_EQ(unlockpt(ours), 0);
		tty = ptsname(ours);
		theirs = open(tty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
		ASSERT_GE(theirs, 0);
		termios t;
		ASSERT_EQ(tcgetattr(theirs, &t), 0);
		cfmakeraw(&t);
		ASSERT_EQ(tcsetattr(theirs, TCSANOW, &t), 0);
	} else {
		int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_in a{};
		a.sin_family = AF_INET;
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t len = sizeof a;
		ASSERT_EQ(bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
		ASSERT_EQ(listen(l, 1), 0);
		ASSERT_EQ(getsockname(l, reinterpret_cast<sockaddr*>(&a), &len), 0);
		theirs = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		ASSERT_EQ(connect(theirs, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
		ours = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
		ASSERT_GE(ours, 0);
		close(l);
	}
	ASSERT_EQ(write(ours, c.in.data(), c.in.size()), ssize_t(c.in.size()));

	Options o;
	o.stdin_fd = theirs;
	Child ch = start(c.prog, dir, o);
	if (c.source == Source::Terminal) {
		// Closed while the program waits in its next read, which then fails;
		// a read begun after the close would find the end of the input instead.
		close(theirs);
		EXPECT_TRUE(until([&] { return reading(tty); }));
	} else if (c.source == Source::Reset) {
		// Reset once the program has taken what was sent: its next read fails,
		// whether it has begun or not.
		EXPECT_TRUE(until([&] { return unread(theirs) == 0; }));
		close(theirs);
		linger off{1, 0};
		setsockopt(ours, SOL_SOCKET, SO_LINGER, &off, sizeof off);
	} else {
		close(theirs);
	}
	if (c.source != Source::NonBlocking)
		close(ours);
	Result r = wait(ch, "");
	if (c.source == Source::NonBlocking)
		close(ours);

	expect_failure(r, std::string(c.prog) + ": error reading standard input: " + c.reason + "\n");
	EXPECT_EQ(r.out, "");
	if (c.output) {
		EXPECT_EQ(slurp(dir / c.output), "");
	}
	if (std::string(c.prog) != "numgen") {
		EXPECT_EQ(slurp(data()), four);
	}
}

INSTANTIATE_TEST_SUITE_P(Sources, StreamsReadError, ::testing::ValuesIn(readerrors), named);

// Every read of /proc/self/mem at its start fails with an I/O error.
TEST_F(Streams, DataFileWhoseReadsFail)
{
	if (windows())
		GTEST_SKIP() << "Windows has no /proc/self/mem";
	fs::create_symlink("/proc/self/mem", data());
	spit(sorted(), "old\n");
	Result r = run("orderdisk", "5\n");
	expect_failure(r, "orderdisk: error reading rdata.txt: Input/output error\n");
	EXPECT_EQ(slurp(sorted()), "");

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
	spit(data(), four);
	Result r = run("orderdisk", "", o);
	expect_success(r);
	EXPECT_EQ(slurp(sorted()), "");
	EXPECT_EQ(slurp(data()), four);

	r = run("ordercon", "", o);
	EXPECT_EQ(r.out, "");
	expect_success(r);

	r = run("numgen", "", o);
	expect_success(r);
	EXPECT_EQ(slurp(data()), "");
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
	std::vector<int64_t> v = values(slurp(data()));
	EXPECT_EQ(v.size(), 4u);
	std::sort(v.begin(), v.end());
	EXPECT_EQ(slurp(sorted()), lines(v));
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
	EXPECT_EQ(slurp(sorted()), "");

	r = run("ordercon", "3 2 1 3", o);
	EXPECT_EQ(r.out, lines({1, 2, 3}));
	expect_success(r);
}

// Closed standard descriptors where the system has no device files (a chroot or a
// container without /dev/null), and as usual: the stand-in needs no device, and
// no data file takes a standard number. Without /dev each run goes in a mount
// namespace of its own with an empty tmpfs over /dev.
struct Closed {
	const char* name;
	const char* prog;
	std::vector<int> closed;
	std::string in;  // standard input, or with folder a folder in its place
	bool folder;
	int status;
	std::string err;     // standard error, "\n" standing for the line end
	const char* output;  // the file it writes, or nullptr
	bool empty;          // whether that file must be empty
};

const Closed closeds[] = {
	{"OrderdiskNoStandardInput", "orderdisk", {0}, "", false, 0, "", "sorted.txt", true},
	{"OrderdiskNothingOpen", "orderdisk", {0, 1, 2}, "", false, 0, "", "sorted.txt", true},
	{"OrderdiskNoStandardOutputOrErrorCountBeyond", "orderdisk", {1, 2}, "200000", false, 1, "", "sorted.txt", true},
	{"OrderdiskNoStandardOutput", "orderdisk", {1}, "4", false, 0, "", "sorted.txt", false},
	{"NumgenNoStandardErrorFolderIn", "numgen", {2}, "", true, 1, "", "rdata.txt", true},
	{"NumgenNoStandardInput", "numgen", {0}, "", false, 0, "", "rdata.txt", true},
	{"OrderconNoStandardOutput", "ordercon", {1}, "3 2 1 3", false, 1, "ordercon: error writing standard output: Bad file descriptor\n", nullptr, false},
	{"OrderconNoStandardInput", "ordercon", {0}, "", false, 0, "", nullptr, false},
};

void PrintTo(const Closed& c, std::ostream* os) { *os << c.name; }

class StreamsClosed : public Streams, public ::testing::WithParamInterface<std::tuple<Closed, bool>> {};

TEST_P(StreamsClosed, NoFileTakesAStandardNumber)
{
	const Closed& c = std::get<0>(GetParam());
	bool nodev = std::get<1>(GetParam());
	if (windows())
		GTEST_SKIP() << "the Windows C run time keeps descriptors 0 to 2 for the standard streams, and wine opens "
				"files of its own on closed ones (the closed-stream tests above cover what it can stage)";
	std::string why;
	if (nodev && !e2e::nodev(&why))
		GTEST_SKIP() << why;
	spit(data(), four);
	Options o;
	o.closed = c.closed;
	o.nodev = nodev;
	if (c.folder)
		o.stdin_path = "/";
	Result r = run(c.prog, c.in, o);
	EXPECT_EQ(r.status, c.status) << "standard error: " << r.err;
	EXPECT_EQ(r.err, eol(c.err));
	if (std::string(c.prog) == "ordercon" && c.status == 0) {
		EXPECT_EQ(r.out, "");
	}
	if (c.output && c.empty) {
		EXPECT_TRUE(fs::exists(dir / c.output));
		EXPECT_EQ(slurp(dir / c.output), "");
	}
	if (c.output && !c.empty) {
		EXPECT_EQ(slurp(dir / c.output), lines({1, 3, 5, 9}));
	}
	if (std::string(c.prog) != "numgen") {
		EXPECT_EQ(slurp(data()), four) << "rdata.txt changed";
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamsClosed, ::testing::Combine(::testing::ValuesIn(closeds), ::testing::Bool()),
                         [](const auto& p) {
				 return std::string(std::get<0>(p.param).name) + (std::get<1>(p.param) ? "WithoutDev" : "");
			 });

// Where not even a pipe can be had for a closed descriptor (no descriptor is free
// beside the standard ones), the run ends before it opens anything.
TEST_F(Streams, NoStandInToBeHad)
{
	if (windows())
		GTEST_SKIP() << "the Windows C run time keeps descriptors 0 to 2 for the standard streams";
	if (emulated())
		GTEST_SKIP() << "qemu-user needs descriptors of its own, which the limit would take from it";
#ifdef ORDER_SANITIZED
	GTEST_SKIP() << "the sanitizers' run time, before main, loops on dup where no descriptor is free";
#endif
	spit(data(), four);
	Options o;
	o.closed = {0};
	o.files_limit = 3;
	Result r = run("orderdisk", "", o);
	expect_failure(r, "orderdisk: cannot open a stand-in for a closed standard stream: Too many open files\n");
	EXPECT_FALSE(fs::exists(sorted()));
	EXPECT_EQ(slurp(data()), four);
}

// What a program leaves unread on a seekable standard input, the next program of
// the script reads: { prog; echo "status $?"; cat; } < in.txt. A count beyond
// capacity is the last read of the run that it ends: what follows it stays as after
// any other run.
struct Unread {
	const char* name;
	const char* prog;
	std::string in;
	std::string out;   // what prog prints, "\n" standing for the line end
	int status;        // prog's exit status
	std::string err;   // what prog prints on standard error, likewise
	std::string rest;  // what cat prints after it, byte for byte
};

const Unread unreads[] = {
	{"OrderconSpaceAfter", "ordercon", "3 1 2 3 rest\n", "1\n2\n3\n", 0, "", " rest\n"},
	{"OrderconLineEndAfter", "ordercon", "2\n9 8\nrest\n", "8\n9\n", 0, "", "\nrest\n"},
	{"OrderconWordForCount", "ordercon", "ten 1 2\n", "", 0, "", "ten 1 2\n"},
	{"NumgenCount", "numgen", "3 100 200\n", "", 0, "", " 100 200\n"},
	{"OrderdiskCount", "orderdisk", "2\n100\n", "", 0, "", "\n100\n"},
	{"OrderconRefusedCount", "ordercon", "40 rest\n", "", 1,
         "ordercon: count 40 is more than the 31 values that fit\n", " rest\n"},
	{"OrderconRefusedCountLineEndAfter", "ordercon", "32\n1 2\n", "", 1,
         "ordercon: count 32 is more than the 31 values that fit\n", "\n1 2\n"},
	{"OrderdiskRefusedCount", "orderdisk", "131072 rest\n", "", 1,
         "orderdisk: count 131072 is more than the 131071 values that fit\n", " rest\n"},
};

void PrintTo(const Unread& u, std::ostream* os) { *os << u.name; }

class StreamsUnread : public Streams, public ::testing::WithParamInterface<Unread> {};

TEST_P(StreamsUnread, StaysForTheNextProgram)
{
	const Unread& c = GetParam();
	spit(data(), four);
	spit(dir / "in.txt", c.in);
	Result r = shell("{ " + command(c.prog) + "; echo \"status $?\"; cat; } < in.txt", dir);
	EXPECT_EQ(r.status, 0) << "cat failed; standard error: " << r.err;
	EXPECT_EQ(r.err, eol(c.err));
	EXPECT_EQ(r.out, eol(c.out) + "status " + std::to_string(c.status) + "\n" + c.rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamsUnread, ::testing::ValuesIn(unreads), named);

// What a pipe keeps for the next program: printf ... | { prog; echo "status $?"; cat; }.
// printf writes the whole input at once, before the program's first read ends. On
// Linux the program's stream takes in all that the pipe holds at its first read
// (up to its buffer, 4 KiB), and what it does not use of that is lost to cat; a
// pipe cannot be sought back. The Windows programs read standard input a byte at a
// time, and a pipe keeps what they did not read, less the one character after the
// last number, which ends that number.
struct PipeRest {
	const char* name;
	const char* prog;
	const char* in;
	const char* out;      // what prog prints, "\n" standing for the line end
	const char* linux;    // what cat prints after it on Linux
	const char* windows;  // and after a Windows program
};

const PipeRest piperests[] = {
	{"OrderconTwoOfFive", "ordercon", "2 5 7\n9 10\n", "5\n7\n", "", "9 10\n"},
	{"OrderconWordAfterCount", "ordercon", "1 4 rest\n", "4\n", "", "rest\n"},
	{"NumgenCount", "numgen", "3 100 200\n", "", "", "100 200\n"},
};

void PrintTo(const PipeRest& p, std::ostream* os) { *os << p.name; }

class StreamsPipeRest : public Streams, public ::testing::WithParamInterface<PipeRest> {};

TEST_P(StreamsPipeRest, PipeKeepsWhatWasNotReadAhead)
{
	const PipeRest& c = GetParam();
	Result r = shell("printf '" + std::string(c.in) + "' | { " + command(c.prog) + "; echo \"status $?\"; cat; }", dir);
	EXPECT_EQ(r.status, 0) << "cat failed; standard error: " << r.err;
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, eol(c.out) + "status 0\n" + (windows() ? c.windows : c.linux));
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamsPipeRest, ::testing::ValuesIn(piperests), named);

// A pipe whose reader has gone before the program writes, as in ordercon | head -n 1
// once head has its line: on Linux the write ends the program by SIGPIPE, silently,
// with the status 141 that a shell shows (128 + 13), as it ends every tool of a
// pipeline; a Windows program fails the write and says so, with status 1. The
// reader closes its end first and only then writes the input to the FIFO that the
// program reads, so that the order holds without timing.
struct Gone {
	const char* name;
	const char* prog;
	const char* in;
};

const Gone gones[] = {
	{"Ordercon", "ordercon", "3 3 1 2\n"},
	{"OrderconNothingToSort", "ordercon", "0\n"},
};

void PrintTo(const Gone& g, std::ostream* os) { *os << g.name; }

class StreamsReaderGone : public Streams, public ::testing::WithParamInterface<Gone> {};

TEST_P(StreamsReaderGone, EndsBySigpipeWithoutAWord)
{
	const Gone& g = GetParam();
	std::string script = "mkfifo go && { " + command(g.prog) +
	                     " < go; echo \"status $?\" >&2; } | { exec 0<&-; printf '" + g.in + "' > go; }";
	Result r = shell(script, dir);
	EXPECT_EQ(r.out, "");
	if (std::string(g.in) == "0\n") {
		// Nothing written, nothing to fail.
		EXPECT_EQ(r.err, "status 0\n");
	} else if (windows()) {
		// Windows has no SIGPIPE: the write fails, and the program says so (under
		// wine with the reason "Invalid argument").
		const std::string line = std::string(g.prog) + ": error writing standard output: ";
		EXPECT_EQ(r.err.substr(0, line.size()), line) << r.err;
		EXPECT_EQ(r.err.substr(r.err.size() < 9 ? 0 : r.err.size() - 9), "status 1\n") << r.err;
		EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
	} else {
		EXPECT_EQ(r.err, "status 141\n");
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamsReaderGone, ::testing::ValuesIn(gones), named);

}  // namespace
}  // namespace e2e
