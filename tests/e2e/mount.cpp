// The fullfs fixture: each test mounts its own, in its own folder.

#include "mount.h"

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
	return NOFULLFS;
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

}  // namespace

void FullFs::SetUp()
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
	std::vector<std::string> args = {FULLFS, store().string(), mnt().string()};
	args.insert(args.end(), fsargs.begin(), fsargs.end());
	std::vector<char*> argv;
	for (std::string& a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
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
		execv(FULLFS, argv.data());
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

void FullFs::TearDown()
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

}  // namespace e2e
