// Runs the built programs as child processes in fresh temporary folders, so that
// the end-to-end tables can compare their standard output, standard error, exit
// status and files byte for byte. Where the programs are, what runs them (nothing,
// wine for the Windows build, qemu-user for a cross build) and which line end they
// write come from the test program's arguments, so the same tables serve every build:
//   --bin=DIR        folder of the programs (without it, those of this build)
//   --exe=SUFFIX     suffix of their file names (".exe" for Windows)
//   --runner=ARG     program that runs them (wine, qemu-aarch64), and after it, one
//                    --runner each, its arguments; without it they run directly
//   --eol=crlf       the programs' text streams end lines with CR LF
//   --env=NAME=VALUE set in the environment of every run (WINEPREFIX, ...)
//   --fixed-layout   every run without address space randomisation (for wine, whose
//                    fixed addresses the randomised heap may take: see
//                    tests/windows/windows.cmake)
#pragma once

#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

struct Result {
	std::string out;
	std::string err;
	int status = -1;  // the exit status, or 128 + the signal that ended the child
};

struct Options {
	bool stdout_full = false;       // standard output on /dev/full
	std::string stdin_path;         // standard input read from this file or folder instead of the pipe
	int stdin_fd = -1;              // standard input on this descriptor of the test instead of the pipe
	std::vector<int> closed;        // standard descriptors (0, 1, 2) closed in the child
	std::string stdout_path;        // standard output written to this file, created or emptied, instead of the pipe
	long stack_limit = 0;           // RLIMIT_STACK in bytes for the child, 0 to leave it
	long files_limit = 0;           // RLIMIT_NOFILE for the child, 0 to leave it
	long size_limit = 0;            // RLIMIT_FSIZE in bytes for the child (ulimit -f), 0 to leave it
	bool nobody = false;            // run as the user nobody where the test runs as root (see reachable)
	bool nodev = false;             // run with an empty /dev, in a mount namespace of its own (see nodev)
	std::vector<std::string> args;  // command-line arguments
	bool console = false;           // standard input, output and error on a pseudo-terminal of its own (see Child)
};

// True when the programs under test are the Windows build.
bool windows();

// True when they are a cross build run under an emulator (qemu-user).
bool emulated();

// The uid and gid that Options::nobody runs the programs as when the test runs as
// root; an ordinary user runs them as itself.
constexpr unsigned nobodyid = 65534;

// Whether a run with Options::nobody can start prog. Where the test runs as root,
// such a run executes a copy of the program, mode 755, in a folder of mode 755
// that nobody can reach, since the build's own folder may lie where nobody cannot
// enter (a clone under /root, a build under umask 077): made at the first call,
// in the temporary folder or, where nobody cannot reach that, in /tmp, /var/tmp
// or /dev/shm, and removed when the test program ends. False, with the reason,
// where no such folder can be had; an ordinary user runs the program as itself
// and needs no copy.
bool reachable(const std::string& prog, std::string* why);

// Whether a child can be given a mount namespace of its own with an empty tmpfs
// over /dev (root, or a user namespace's root, and a kernel that allows it); the
// reason where it cannot.
bool nodev(std::string* why);

// The platform's text line end put in place of every "\n" of text.
std::string eol(const std::string& text);

// Numbers in the written form, one per line, with the platform's line end.
std::string lines(const std::vector<int64_t>& v);
std::string lines(std::initializer_list<int64_t> v);

// The values of text in the written form, as lines makes it and the programs write
// it: each line a decimal, a minus sign before a negative one, no plus sign, no
// leading zero, ended by the platform's line end, and nothing else. Where the text
// leaves that form, a failure names the byte, and the values before it are returned.
std::vector<int64_t> values(const std::string& text);

std::string slurp(const fs::path& p);
void spit(const fs::path& p, const std::string& bytes);

// A data file of four values, which sorts to 1, 3, 5 and 9.
inline const std::string four = "5\n3\n9\n1\n";

// A child started with its standard input on a pipe that stays open until wait;
// with Options::console, in a session of its own whose controlling terminal is a
// pseudo-terminal that holds all three standard streams, whose master is in (what
// is typed) and out (what the terminal shows), and err is -1.
struct Child {
	pid_t pid = -1;
	int in = -1;
	int out = -1;
	int err = -1;
};

Child start(const std::string& prog, const fs::path& cwd, const Options& o = {});

// Starts a program of the system that the programs run on, by its name in args[0]:
// for a Windows build one of wine's (cmd), under wine; for any other build one of
// this machine's (/bin/sh), which runs the programs by command.
Child startsys(const std::vector<std::string>& args, const fs::path& cwd, const Options& o = {});

// The file name of prog as a program of that system gives it: a Windows build's
// with its drive letter (Z:\...\prog.exe).
std::string sysname(const std::string& prog);
Result wait(Child& c, const std::string& input);
void kill(Child& c);

// Polls what until it holds, for at most a minute; returns whether it held.
bool until(const std::function<bool()>& what);

// The command line that runs prog (the runner first, if any), quoted for /bin/sh.
std::string command(const std::string& prog);

// Runs a /bin/sh script in cwd, with standard input, output and error as for run.
Result shell(const std::string& script, const fs::path& cwd);

// Expects a failed run: status 1 and line, the one line on standard error. On
// Windows, whose C library words the system's reasons otherwise, a line with a
// reason is compared up to and including the ": " before it.
void expect_failure(const Result& r, const std::string& line);

// Expects a run that did its job: status 0 and nothing on standard error, which is
// shown where the status is another.
void expect_success(const Result& r);

// Starts prog in cwd, gives it input on standard input, and waits for it to end.
Result run(const std::string& prog, const std::string& input, const fs::path& cwd, const Options& o = {});

// A fixture with a fresh, empty temporary folder as the programs' current folder.
class Sandbox : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;
	Result run(const std::string& prog, const std::string& input, const Options& o = {});

	// The data file and the result file in that folder.
	fs::path data() const { return dir / "rdata.txt"; }
	fs::path sorted() const { return dir / "sorted.txt"; }

	// Sorts v through rdata.txt with orderdisk, run with o, and checks that
	// sorted.txt is v as std::sort leaves it and that rdata.txt is unchanged.
	void expect_sorts(const std::vector<int64_t>& v, const Options& o = {});

	fs::path dir;
};

}  // namespace e2e
