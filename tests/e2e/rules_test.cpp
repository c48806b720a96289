// The opens of the data file and the result file where the system's rules or a
// failing file system stand in their way, each staged for real: Linux's
// protected_regular and protected_fifos set by sysctl, an error injected into one
// system call by strace, a removal held at its system call by strace while another
// run starts, and a limit on descriptors. A look that fails is a failure, never an
// answer; nothing is emptied that the shell's ">" would not write, and nothing is
// created or removed that another run could be using.

#include "harness.h"
#include "mount.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace e2e {
namespace {

const std::string samefile = "orderdisk: sorted.txt is the same file as rdata.txt\n";

// A kernel setting of /proc/sys/fs set for the life of the object and set back
// after, under a lock that every test program takes on one file, so that the tables,
// run at once under several runners, never set it over each other. why says what
// kept it from being set.
class Setting {
public:
	Setting(const std::string& name, const std::string& value) : path("/proc/sys/fs/" + name)
	{
		lock = open((fs::temp_directory_path() / "order-e2e-sysctl.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
		if (lock < 0 || flock(lock, LOCK_EX) != 0) {
			why = std::string("no lock for the kernel's settings: ") + strerror(errno);
			return;
		}
		std::string was = slurp(path);
		if (was.empty()) {
			why = path + " cannot be read: a kernel without it";
			return;
		}
		old = was;
		set = put(value + "\n");
		if (!set)
			why = path + " cannot be written here (it takes root of the machine, not of a container)";
	}
	~Setting()
	{
		if (set)
			put(old);
		if (lock >= 0)
			close(lock);
	}
	std::string why;

private:
	bool put(const std::string& v)
	{
		int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
		bool done = fd >= 0 && write(fd, v.data(), v.size()) == ssize_t(v.size());
		if (fd >= 0 && close(fd) != 0)
			done = false;
		return done;
	}
	std::string path;
	std::string old;
	int lock = -1;
	bool set = false;
};

// A file or FIFO that another user (nobody) made in a sticky folder open to all, as
// the system's temporary folder is, where root runs the program: with
// protected_regular (protected_fifos for a FIFO) set, the system refuses an open
// that may create it, the shell's ">" among them, and so does the run, which
// leaves it as it was. Also through a link of root's own to it.
struct Planted {
	const char* name;
	const char* prog;
	const char* file;  // the planted file, which the program writes
	const char* link;  // a link of root's to it in the program's file's place, or nullptr
	bool fifo;
	const char* err;
};

const Planted planted[] = {
	{"OrderdiskSorted", "orderdisk", "sorted.txt", nullptr, false,
         "orderdisk: cannot create sorted.txt: Permission denied\n"},
	{"OrderdiskSortedLinkToIt", "orderdisk", "theirs.txt", "sorted.txt", false,
         "orderdisk: cannot create sorted.txt: Permission denied\n"},
	{"OrderdiskSortedFifo", "orderdisk", "sorted.txt", nullptr, true,
         "orderdisk: cannot create sorted.txt: Permission denied\n"},
	{"NumgenData", "numgen", "rdata.txt", nullptr, false, "numgen: cannot create rdata.txt: Permission denied\n"},
	{"NumgenDataFifo", "numgen", "rdata.txt", nullptr, true, "numgen: cannot create rdata.txt: Permission denied\n"},
};

void PrintTo(const Planted& p, std::ostream* os) { *os << p.name; }

class StickyFolder : public Sandbox, public ::testing::WithParamInterface<Planted> {};

TEST_P(StickyFolder, FileAnotherUserMadeIsRefusedAsTheShellRefusesIt)
{
	const Planted& p = GetParam();
	if (windows())
		GTEST_SKIP() << "Windows has no rule for files that others made in a shared folder";
	if (geteuid() != 0)
		GTEST_SKIP() << "only root can plant a file of another user's";
	Setting rule(p.fifo ? "protected_fifos" : "protected_regular", "1");
	if (!rule.why.empty())
		GTEST_SKIP() << rule.why;
	fs::path at = dir / "shared";
	fs::create_directory(at);
	ASSERT_EQ(chmod(at.c_str(), 01777), 0);
	fs::path theirs = at / p.file;
	int reader = -1;
	if (p.fifo) {
		ASSERT_EQ(mkfifo(theirs.c_str(), 0666), 0);
		// A run that opened it anyway does not wait for a reader.
		reader = open(theirs.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
		ASSERT_GE(reader, 0);
	} else {
		spit(theirs, "theirs\n");
		ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
	}
	ASSERT_EQ(chown(theirs.c_str(), nobodyid, nobodyid), 0);
	if (p.link)
		fs::create_symlink(p.file, at / p.link);
	if (std::string(p.prog) == "orderdisk")
		spit(at / "rdata.txt", four);
	// The staging holds: the shell's ">" is refused too.
	Result sh = shell("echo 1 > " + std::string(p.link ? p.link : p.file), at);
	EXPECT_NE(sh.status, 0) << "the shell wrote the planted file: is the rule in force?";
	Result r = e2e::run(p.prog, "4", at);
	expect_failure(r, p.err);
	struct stat st;
	ASSERT_EQ(lstat(theirs.c_str(), &st), 0);
	EXPECT_EQ(st.st_uid, nobodyid);
	if (p.fifo) {
		char c;
		EXPECT_EQ(read(reader, &c, 1), 0) << "the run wrote into the FIFO";
		close(reader);
	} else {
		EXPECT_EQ(slurp(theirs), "theirs\n") << "the planted file was written";
	}
}

INSTANTIATE_TEST_SUITE_P(Files, StickyFolder, ::testing::ValuesIn(planted), named);

// Where the test can run a program under strace: "" and why not otherwise. Not under
// wine or qemu-user, whose own calls strace would see, nor under the sanitizers,
// whose leak check stops the program's threads by ptrace, which strace holds.
std::string nostrace()
{
	if (windows() || emulated())
		return "strace would see the calls of the emulator, not the program's";
#ifdef ORDER_SANITIZED
	return "the sanitizers' leak check stops the program by ptrace, which strace already holds";
#endif
	static std::string why = [] {
		if (access("/usr/bin/strace", X_OK) != 0)
			return std::string("strace is not installed: apt-get install strace");
		Result r = shell("/usr/bin/strace -f -qq -o /dev/null true", fs::temp_directory_path());
		return r.status == 0 ? std::string() : "strace cannot trace here: " + r.err;
	}();
	return why;
}

// The command that runs prog under strace with the options given.
std::string traced(const std::string& options, const std::string& prog)
{
	return "/usr/bin/strace -f -qq -o /dev/null " + options + " " + command(prog);
}

// An error (EIO, as a failing disk, a lost network share or a FUSE file system
// gives) injected into the k-th look at a file (fstat, by its descriptor) or into
// its lock (flock): the run ends with one line and status 1 and leaves the file as
// it was, or, where that look is one the run does not make, does its job. Where
// err is given, the run must fail with it.
struct Injection {
	const char* name;
	const char* prog;
	const char* file;   // the file whose calls fail
	const char* calls;  // the system calls that fail
	const char* when;   // which of them, strace's count: "2", or "1+" for each
	const char* err;    // the one line of the failure, or nullptr where the run may also do its job
};

const Injection injections[] = {
	{"OrderdiskSortedFirstLook", "orderdisk", "sorted.txt", "fstat,newfstatat", "1",
         "orderdisk: cannot examine sorted.txt: Input/output error\n"},
	{"OrderdiskSortedEveryLook", "orderdisk", "sorted.txt", "fstat,newfstatat", "1+",
         "orderdisk: cannot examine sorted.txt: Input/output error\n"},
	{"OrderdiskSortedSecondLook", "orderdisk", "sorted.txt", "fstat,newfstatat", "2", nullptr},
	{"OrderdiskSortedThirdLook", "orderdisk", "sorted.txt", "fstat,newfstatat", "3", nullptr},
	{"OrderdiskSortedLock", "orderdisk", "sorted.txt", "flock", "1", "orderdisk: cannot lock sorted.txt: Input/output error\n"},
	{"OrderdiskDataFirstLook", "orderdisk", "rdata.txt", "fstat,newfstatat", "1",
         "orderdisk: cannot examine rdata.txt: Input/output error\n"},
	{"OrderdiskDataSecondLook", "orderdisk", "rdata.txt", "fstat,newfstatat", "2", nullptr},
	{"OrderdiskDataThirdLook", "orderdisk", "rdata.txt", "fstat,newfstatat", "3", nullptr},
	{"OrderdiskDataLock", "orderdisk", "rdata.txt", "flock", "1", "orderdisk: cannot lock rdata.txt: Input/output error\n"},
	{"NumgenDataFirstLook", "numgen", "rdata.txt", "fstat,newfstatat", "1",
         "numgen: cannot examine rdata.txt: Input/output error\n"},
	{"NumgenDataSecondLook", "numgen", "rdata.txt", "fstat,newfstatat", "2", nullptr},
	{"NumgenDataThirdLook", "numgen", "rdata.txt", "fstat,newfstatat", "3", nullptr},
	{"NumgenDataLock", "numgen", "rdata.txt", "flock", "1", "numgen: cannot lock rdata.txt: Input/output error\n"},
};

void PrintTo(const Injection& i, std::ostream* os) { *os << i.name; }

class FailedLook : public Sandbox, public ::testing::WithParamInterface<Injection> {};

// Lines 1 to k, each with its line end.
std::string count(int k)
{
	std::string s;
	for (int i = 1; i <= k; i++)
		s += std::to_string(i) + "\n";
	return s;
}

TEST_P(FailedLook, FailsAndLeavesTheFileAsItWas)
{
	const Injection& i = GetParam();
	std::string why = nostrace();
	if (!why.empty())
		GTEST_SKIP() << why;
	bool disk = std::string(i.prog) == "orderdisk";
	fs::path out = disk ? sorted() : data();
	const std::string old = count(disk ? 19 : 50);
	if (disk)
		spit(data(), four);
	spit(out, old);
	std::string options = "-P " + (dir / i.file).string() + " -e trace=" + i.calls + " -e inject=" + i.calls +
	                      ":error=EIO:when=" + i.when;
	Result r = shell("printf '3\\n' | " + traced(options, i.prog), dir);
	if (i.err || r.status != 0) {
		expect_failure(r, i.err ? i.err : r.err);
		EXPECT_EQ(r.err.rfind(std::string(i.prog) + ": ", 0), 0u) << r.err;
		EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
		EXPECT_EQ(slurp(out), old) << out.filename() << " changed on a failed run";
	} else {
		expect_success(r);
		if (disk) {
			EXPECT_EQ(slurp(out), lines({3, 5, 9}));
		} else {
			EXPECT_EQ(values(slurp(out)).size(), 3u) << "rdata.txt: " << slurp(out);
		}
	}
	if (disk) {
		EXPECT_EQ(slurp(data()), four);
	}
}

INSTANTIATE_TEST_SUITE_P(Calls, FailedLook, ::testing::ValuesIn(injections), named);

// A case-folding file system (fullfs --fold) where sorted.txt leads to RDATA.TXT,
// rdata.txt's name there, while no rdata.txt stands: the run creates the file,
// finds that it is rdata.txt's, and removes it again.
class Folded : public FullFs {
protected:
	Folded() { fsargs = {"--fold"}; }
	void stage() { fs::create_symlink("RDATA.TXT", store() / "sorted.txt"); }
	std::vector<std::string> names()
	{
		std::vector<std::string> v;
		for (const auto& e : fs::directory_iterator(store()))
			v.push_back(e.path().filename().string());
		std::sort(v.begin(), v.end());
		return v;
	}
};

// The child of pid whose system call is call, where it has one.
pid_t childin(pid_t pid, long call)
{
	std::string kids = slurp("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
	std::istringstream in(kids);
	for (pid_t k; in >> k;) {
		std::string now = slurp("/proc/" + std::to_string(k) + "/syscall");
		if (now.rfind(std::to_string(call) + " ", 0) == 0)
			return k;
	}
	return -1;
}

// The removal held at its system call (strace's delay) while a numgen starts in the
// same folder: numgen opens the file the run made, which is rdata.txt's name there,
// finds it held and is refused, writing nothing; then the removal goes on, and
// nothing that numgen made is lost.
TEST_F(Folded, RemovalHeldWhileNumgenStartsLosesNothing)
{
	std::string why = nostrace();
	if (!why.empty())
		GTEST_SKIP() << why;
	stage();
	std::string held = traced("-e trace=unlinkat -e inject=unlinkat:delay_enter=3000000", "orderdisk");
	Child c = startsys({"/bin/sh", "-c", "exec " + held}, mnt());
	pid_t run = -1;
	bool holding = until([&] { return (run = childin(c.pid, SYS_unlinkat)) > 0; });
	if (!holding) {
		kill(c);
		FAIL() << "orderdisk never reached its removal";
	}
	Result other = e2e::run("numgen", "3", mnt());
	Result r = wait(c, "3\n");
	expect_failure(other, "numgen: rdata.txt is in use by another run\n");
	expect_failure(r, samefile);
	EXPECT_EQ(names(), std::vector<std::string>{"sorted.txt"});
}

// However few descriptors the run may have, what it needs to undo its creation is
// had before it creates anything: it refuses the file, or fails for want of a
// descriptor, and leaves no file made. Each limit
// from the lowest at which the program loads at all (the descriptors that the test
// program hands down count too) to well above what the run needs.
TEST_F(Folded, NothingMadeAtAnyDescriptorLimit)
{
	if (windows())
		GTEST_SKIP() << "the Windows C run time takes no limit on descriptors";
	if (emulated())
		GTEST_SKIP() << "qemu-user needs descriptors of its own, which the limit would take from it";
#ifdef ORDER_SANITIZED
	GTEST_SKIP() << "the sanitizers' run time, before main, loops on dup where no descriptor is free";
#endif
	stage();
	int tried = 0;
	for (int limit = 3; limit <= 24; limit++) {
		Options o;
		o.files_limit = limit;
		Result r = e2e::run("orderdisk", "3", mnt(), o);
		if (r.status == 127 && r.err.find("error while loading shared libraries") != std::string::npos)
			continue;
		SCOPED_TRACE("a limit of " + std::to_string(limit) + " descriptors");
		tried++;
		if (r.err != samefile)
			expect_failure(r, "orderdisk: cannot create sorted.txt: Too many open files\n");
		EXPECT_EQ(r.status, 1);
		ASSERT_EQ(names(), std::vector<std::string>{"sorted.txt"}) << "a file was left made";
	}
	EXPECT_GE(tried, 16) << "the program never loaded under a limit";
}

}  // namespace
}  // namespace e2e
