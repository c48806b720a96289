// Errors that a file system reports only when the output is closed (a network share,
// a quota behind a cache), for all three programs end to end: each closes what it
// wrote and fails with the write error's message and status 1. Staged on fullfs, a
// FUSE file system that keeps the first 100 bytes of a file and fails its close with
// ENOSPC; each test mounts its own, in its own folder, and unmounts it however the
// test ends.

#include "harness.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {
namespace {

#ifdef FULLFS
// Whether name is a program on PATH.
bool onpath(const char* name)
{
	const char* path = getenv("PATH");
	std::string p = path ? path : "/usr/bin:/bin";
	for (size_t at = 0; at <= p.size();) {
		size_t end = p.find(':', at);
		if (end == std::string::npos)
			end = p.size();
		std::string dir = p.substr(at, end - at);
		if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
			return true;
		at = end + 1;
	}
	return false;
}
#endif

// Why a FUSE file system cannot be mounted here, or "" where it can.
std::string nofuse()
{
#ifndef FULLFS
	return "this build has no fullfs: a cross build, or one without libfuse3 (apt-get install libfuse3-dev)";
#else
	int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
	if (fd < 0)
		return std::string("/dev/fuse cannot be opened: ") + strerror(errno);
	close(fd);
	if (!onpath("fusermount3"))
		return "fusermount3 is not on PATH (apt-get install fuse3)";
	return "";
#endif
}

class Close : public Sandbox {
protected:
	fs::path store() { return dir / "store"; }
	fs::path mnt() { return dir / "mnt"; }

	void SetUp() override
	{
		Sandbox::SetUp();
		std::string why = nofuse();
		if (!why.empty())
			GTEST_SKIP() << why;
#ifdef FULLFS
		fs::create_directory(store());
		fs::create_directory(mnt());
		struct stat top;
		ASSERT_EQ(stat(dir.c_str(), &top), 0);
		fs::path log = dir / "fullfs.log";
		fuse = fork();
		ASSERT_GE(fuse, 0);
		if (fuse == 0) {
			// Unmounted also when the test dies: SIGTERM ends fullfs's loop, which
			// then unmounts; if fullfs itself is killed, auto_unmount does it.
			prctl(PR_SET_PDEATHSIG, SIGTERM);
			int f = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
			if (f >= 0) {
				dup2(f, 1);
				dup2(f, 2);
			}
			execl(FULLFS, FULLFS, store().c_str(), mnt().c_str(), static_cast<char*>(nullptr));
			_exit(127);
		}
		// Mounted once the mount point is on a device of its own.
		bool up = false, ended = false;
		for (int i = 0; i < 2000 && !up && !ended; i++) {
			struct stat st;
			up = stat(mnt().c_str(), &st) == 0 && st.st_dev != top.st_dev;
			ended = waitpid(fuse, nullptr, WNOHANG) == fuse;
			if (!up && !ended)
				usleep(10000);
		}
		if (ended)
			fuse = -1;
		ASSERT_TRUE(up) << "fullfs did not mount within 20 seconds: " << slurp(log);
#endif
	}

	void TearDown() override
	{
		if (fuse > 0) {
			// fusermount3 -u -z detaches the mount even while something still has a
			// file open on it; fullfs then ends, or is killed after ten seconds.
			Result r = shell("fusermount3 -u -z '" + mnt().string() + "'", dir);
			EXPECT_EQ(r.status, 0) << r.err;
			bool ended = false;
			for (int i = 0; i < 1000 && !ended; i++) {
				ended = waitpid(fuse, nullptr, WNOHANG) == fuse;
				if (!ended)
					usleep(10000);
			}
			if (!ended) {
				::kill(fuse, SIGKILL);
				waitpid(fuse, nullptr, 0);
				ADD_FAILURE() << "fullfs did not end within ten seconds of the unmount";
			}
			fuse = -1;
		}
		Sandbox::TearDown();
	}

	pid_t fuse = -1;
};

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
