/*
 * Runs the programs under test as child processes and checks what they print and write. main fills
 * config from the command line before any test runs, and the other functions read it to build
 * command lines and expected line ends. start and startsys assemble the arguments for spawn, which
 * forks, applies the Options in the child and execs. The Child it returns goes to wait, which
 * collects output and status, or to kill; both leave it with no process or open descriptor.
 * Sandbox gives a test a temporary folder to do this in.
 */
#include "harness.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <map>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace e2e {

#ifndef ORDER_BINDIR
#define ORDER_BINDIR "."
#endif

static struct {
	std::string bin = ORDER_BINDIR;
	std::string exe;
	std::vector<std::string> runner;  // the program that runs them, and its arguments
	bool crlf = false;
	bool fixed = false;
} config;

bool windows()
{
	return config.exe == ".exe";
}

// A runner with no .exe suffix counts as an emulator; with the suffix the same runner setting
// means wine.
bool emulated()
{
	return !windows() && !config.runner.empty();
}

// Expects bare line feeds: under --eol=crlf "5\n" becomes "5\r\n", and a text that already has
// carriage returns would get a second one.
std::string eol(const std::string& text)
{
	if (!config.crlf)
		return text;
	std::string s;
	for (char c : text) {
		if (c == '\n')
			s += '\r';
		s += c;
	}
	return s;
}

std::string lines(const std::vector<int64_t>& v)
{
	std::string s;
	for (int64_t x : v)
		s += std::to_string(x) + "\n";
	return eol(s);
}

std::string lines(std::initializer_list<int64_t> v)
{
	return lines(std::vector<int64_t>(v));
}

static bool digit(char c)
{
	return c >= '0' && c <= '9';
}

// Reads back what lines writes and is strict about it: a plus sign, a blank, a leading zero, "-0"
// or a wrong line end is a test failure. The failure is not fatal, so the caller gets the values
// before the bad line.
std::vector<int64_t> values(const std::string& text)
{
	std::vector<int64_t> v;
	const std::string end = eol("\n");
	size_t at = 0;
	while (at < text.size()) {
		size_t first = at + (text[at] == '-');
		size_t k = first;
		// At most 12 digits are taken, which keeps stoll in range; a 13th digit then stands where
		// the line end should be and the form is refused.
		while (k < text.size() && k - first < 12 && digit(text[k]))
			k++;
		// For "-12\n" first is 1 and k is 3. A first digit of 0 passes only as the whole number
		// and without a sign, which is when first equals at.
		bool form = k > first && (text[first] != '0' || (k == first + 1 && first == at)) &&
		            text.compare(k, end.size(), end) == 0;
		if (!form) {
			ADD_FAILURE() << "not in the written form from byte " << at;
			break;
		}
		v.push_back(std::stoll(text.substr(at, k - at)));
		at = k + end.size();
	}
	return v;
}

// A file that cannot be opened reads as an empty string, so a test that expects an empty file does
// not show by this alone that the file exists.
std::string slurp(const fs::path& p)
{
	std::ifstream f(p, std::ios::binary);
	std::stringstream s;
	s << f.rdbuf();
	return s.str();
}

void spit(const fs::path& p, const std::string& bytes)
{
	std::ofstream f(p, std::ios::binary | std::ios::trunc);
	f << bytes;
}

// For the forked child only: _exit skips the exit handlers and stdio buffers copied from the test
// process. Once spawn has redirected descriptor 2, the message ends up in Result::err, with status
// 127.
static void die(const char* what)
{
	perror(what);
	_exit(127);
}

// The program's path is the last element, after the runner's words; start relies on that when it
// swaps in a staged copy.
static std::vector<std::string> argv0(const std::string& prog)
{
	std::vector<std::string> args;
	args = config.runner;
	args.push_back(config.bin + "/" + prog + config.exe);
	return args;
}

// Quotes each word for /bin/sh, so that a path with blanks stays one word. A quote inside a word
// closes the string, adds an escaped quote and opens it again.
std::string command(const std::string& prog)
{
	std::string s;
	for (const std::string& a : argv0(prog)) {
		s += s.empty() ? "'" : " '";
		for (char c : a)
			s += c == '\'' ? std::string("'\\''") : std::string(1, c);
		s += "'";
	}
	return s;
}

void expect_success(const Result& r)
{
	EXPECT_EQ(r.status, 0) << "standard error: " << r.err;
	EXPECT_EQ(r.err, "");
}

void expect_failure(const Result& r, const std::string& line)
{
	EXPECT_EQ(r.status, 1) << "standard error: " << r.err;
	// The system's reason follows the last ": ", and its wording differs on Windows. There
	// "numgen: error writing rdata.txt: No space left on device" is compared only up to
	// "rdata.txt: ", plus a check for a single line. A message with one ": " has no such reason
	// and is compared whole.
	size_t what = line.find(": ");
	size_t reason = line.rfind(": ");
	if (!windows() || reason == what) {
		EXPECT_EQ(r.err, eol(line));
		return;
	}
	EXPECT_EQ(r.err.rfind(line.substr(0, reason + 2), 0), 0u) << r.err;
	EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// This process in a mount namespace of its own, where /dev is an empty tmpfs; the
// rest of the system's mounts stay as they are. 0, or the step that failed times
// 64 plus its errno (below 64 for the errors these calls give).
static int emptydev()
{
	if (unshare(CLONE_NEWNS) != 0)
		return 64 + (errno & 63);
	// Without this, where / is a shared mount, the tmpfs mounted next would spread to the
	// namespace this one was copied from and cover the system's own /dev.
	if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
		return 128 + (errno & 63);
	if (mount("tmpfs", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC, "size=64k,mode=755") != 0)
		return 192 + (errno & 63);
	return 0;
}

bool nodev(std::string* why)
{
	// The probe runs in a child, since the new namespace and its empty /dev would otherwise stay
	// with the test process.
	pid_t p = fork();
	if (p < 0) {
		*why = "fork failed";
		return false;
	}
	if (p == 0)
		_exit(emptydev());
	int st = 0;
	waitpid(p, &st, 0);
	if (WIFEXITED(st) && WEXITSTATUS(st) == 0)
		return true;
	// Undoes emptydev's coding: unshare failing with EPERM, which is 1, exits with 65, so step is
	// 1 and e is 1. A probe ended by a signal gives step 0 and falls to the last branch.
	int step = WIFEXITED(st) ? WEXITSTATUS(st) / 64 : 0, e = WIFEXITED(st) ? WEXITSTATUS(st) % 64 : 0;
	const std::string cannot = "a mount namespace with an empty /dev cannot be made here: ";
	if (step == 1)
		*why = cannot + "unshare: " + strerror(e) + " (it needs root, outside a container that forbids it: " +
		       "run the tests as root)";
	else if (step == 2 && e == EINVAL)
		*why = cannot + "/ is no mount point, as in a chroot into a plain folder " +
		       "(mount --bind the folder onto itself before the chroot)";
	else if (step == 2)
		*why = cannot + "the mounts of / cannot be made private: " + strerror(e);
	else if (step == 3)
		*why = cannot + "no tmpfs can be mounted on /dev: " + strerror(e);
	else
		*why = cannot + "the probe was killed";
	return false;
}

// The copies that runs as nobody execute where the test runs as root (see
// reachable), by program, and the folder that holds them, removed at the end.
static struct Staged {
	fs::path dir;
	std::map<std::string, std::string> progs;
	// Runs when the test process exits normally. Forked children leave by exec or _exit, so they
	// do not remove the folder under a running test.
	~Staged()
	{
		std::error_code ec;
		if (!dir.empty())
			fs::remove_all(dir, ec);
	}
} staged;

// Whether the user nobody can read path and run it: the program itself, or what a
// runner such as qemu-user reads. access() also refuses a file on a noexec mount.
static bool nobodycan(const fs::path& path)
{
	pid_t p = fork();
	if (p < 0)
		return false;
	if (p == 0) {
		// The order matters: after setuid the process no longer has the right to change its
		// groups. Giving up root cannot be undone, hence the child process.
		bool can = setgroups(0, nullptr) == 0 && setgid(nobodyid) == 0 && setuid(nobodyid) == 0 &&
		           access(path.c_str(), R_OK | X_OK) == 0;
		_exit(can ? 0 : 1);
	}
	int st = 0;
	waitpid(p, &st, 0);
	return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// Copies file into dir with mode 755; true where nobody can then run it there.
static bool copyfor(const fs::path& file, const fs::path& dir, std::string* path)
{
	fs::path to = dir / file.filename();
	std::error_code ec;
	fs::copy_file(file, to, fs::copy_options::overwrite_existing, ec);
	if (!ec)
		fs::permissions(to, fs::perms(0755), fs::perm_options::replace, ec);
	if (ec || !nobodycan(to))
		return false;
	*path = to.string();
	return true;
}

// Does nothing for a user other than root, whose runs keep their own identity, or for a program
// staged before. Otherwise it copies the program to a folder where nobody can run it. The first
// folder that works is kept in staged.dir and used for later programs too.
bool reachable(const std::string& prog, std::string* why)
{
	if (geteuid() != 0 || staged.progs.count(prog) != 0)
		return true;
	fs::path file = config.bin + "/" + prog + config.exe;
	std::string path;
	if (!staged.dir.empty()) {
		if (!copyfor(file, staged.dir, &path)) {
			*why = "the user nobody cannot run a copy of " + file.string() + " in " + staged.dir.string();
			return false;
		}
		staged.progs[prog] = path;
		return true;
	}
	std::error_code ec;
	std::vector<fs::path> parents;
	fs::path tmp = fs::temp_directory_path(ec);
	if (!ec)
		parents.push_back(tmp);
	for (const char* p : {"/tmp", "/var/tmp", "/dev/shm"})
		if (std::find(parents.begin(), parents.end(), fs::path(p)) == parents.end())
			parents.push_back(p);
	std::string tried;
	for (const fs::path& parent : parents) {
		tried += (tried.empty() ? "" : ", ") + parent.string();
		std::string tmpl = (parent / "order-nobody-XXXXXX").string();
		if (!mkdtemp(tmpl.data()))
			continue;
		fs::path dir = tmpl;
		// mkdtemp makes the folder with mode 700, which nobody could not enter.
		fs::permissions(dir, fs::perms(0755), fs::perm_options::replace, ec);
		if (!ec && copyfor(file, dir, &path)) {
			staged.dir = dir;
			staged.progs[prog] = path;
			return true;
		}
		fs::remove_all(dir, ec);
	}
	*why = "the user nobody can run a copy of " + file.string() + " in none of " + tried;
	return false;
}

// Everything between fork and exec happens in the child, where a failed step ends in die and so
// shows as status 127; failures before the fork throw.
static Child spawn(const std::vector<std::string>& args, const fs::path& cwd, const Options& o)
{
	// A child that stops reading early must not kill the test with SIGPIPE.
	signal(SIGPIPE, SIG_IGN);

	// Close-on-exec, so that a child started later holds no end of this one's pipes.
	int in[2], out[2], err[2];
	if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
		throw std::runtime_error("pipe failed");
	int master = -1;
	if (o.console) {
		master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
		if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
			throw std::runtime_error("no pseudo-terminal");
	}

	Child c;
	c.pid = fork();
	if (c.pid < 0)
		throw std::runtime_error("fork failed");
	if (c.pid == 0) {
		// An ignored SIGPIPE would stay ignored across exec: the child gets the
		// default, as a shell gives the programs it starts.
		signal(SIGPIPE, SIG_DFL);
		if (chdir(cwd.c_str()) != 0)
			die("chdir");
		if (o.console) {
			// The first terminal that a session leader opens becomes its
			// controlling terminal.
			const char* name = setsid() < 0 ? nullptr : ptsname(master);
			int t = name ? open(name, O_RDWR) : -1;
			if (t < 0)
				die("pseudo-terminal");
			// The terminal replaces the child's pipe ends, so the redirections below work
			// unchanged, and a file or descriptor given in the Options still takes precedence over
			// it.
			for (int fd : {in[0], out[1], err[1]})
				dup2(t, fd);
			close(t);
		}
		if (!o.stdin_path.empty()) {
			int f = open(o.stdin_path.c_str(), O_RDONLY);
			if (f < 0)
				die(o.stdin_path.c_str());
			dup2(f, 0);
			close(f);
		} else if (o.stdin_fd >= 0) {
			dup2(o.stdin_fd, 0);
		} else {
			dup2(in[0], 0);
		}
		if (!o.stdout_path.empty()) {
			int f = open(o.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
			if (f < 0)
				die(o.stdout_path.c_str());
			dup2(f, 1);
			close(f);
		} else if (o.stdout_full) {
			// Opened before emptydev hides the system's /dev, so stdout_full and nodev can be
			// combined.
			int full = open("/dev/full", O_WRONLY);
			if (full < 0)
				die("/dev/full");
			dup2(full, 1);
		} else {
			dup2(out[1], 1);
		}
		dup2(err[1], 2);
		for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
			close(fd);
		// Comes after the redirections, so that it can take away descriptors 0, 1 or 2 themselves.
		for (int fd : o.closed)
			close(fd);
		// The argument 0xffffffff asks for the current personality without changing it. The added
		// flag takes effect at the exec and is inherited by what the program starts.
		if (config.fixed && personality(unsigned(personality(0xffffffff)) | ADDR_NO_RANDOMIZE) < 0)
			die("personality");
		if (o.stack_limit > 0) {
			rlimit rl{rlim_t(o.stack_limit), rlim_t(o.stack_limit)};
			if (setrlimit(RLIMIT_STACK, &rl) != 0)
				die("setrlimit");
		}
		// Has to come before the change to nobody, because mounting needs root.
		if (o.nodev && emptydev() != 0)
			die("an empty /dev");
		if (o.nobody && geteuid() == 0 &&
		    (setgroups(0, nullptr) != 0 || setgid(nobodyid) != 0 || setuid(nobodyid) != 0))
			die("setuid nobody");
		if (o.files_limit > 0) {
			rlimit rl{rlim_t(o.files_limit), rlim_t(o.files_limit)};
			if (setrlimit(RLIMIT_NOFILE, &rl) != 0)
				die("setrlimit");
		}
		if (o.size_limit > 0) {
			rlimit rl{rlim_t(o.size_limit), rlim_t(o.size_limit)};
			if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
				die("setrlimit");
		}
		std::vector<char*> argv;
		for (auto& a : args)
			argv.push_back(const_cast<char*>(a.c_str()));
		argv.push_back(nullptr);
		// execv does not search PATH, so the first argument has to be a path. It returns only on
		// failure.
		execv(argv[0], argv.data());
		die(argv[0]);
	}
	// The parent must give up the child's ends: while it held a write end of out or err, wait
	// would never see the end of that output.
	close(in[0]);
	close(out[1]);
	close(err[1]);
	c.in = in[1];
	c.out = out[0];
	c.err = err[0];
	if (o.console) {
		for (int fd : {c.in, c.out, c.err})
			close(fd);
		// A second descriptor for the terminal, so that input and output can be closed separately.
		// Standard error has no stream of its own here: it arrives in out with the rest.
		c.in = fcntl(master, F_DUPFD_CLOEXEC, 0);
		c.out = master;
		c.err = -1;
	}
	return c;
}

Child start(const std::string& prog, const fs::path& cwd, const Options& o)
{
	std::vector<std::string> args = argv0(prog);
	if (o.nobody && geteuid() == 0) {
		std::string why;
		if (!reachable(prog, &why))
			throw std::runtime_error(why);
		args.back() = staged.progs[prog];
	}
	args.insert(args.end(), o.args.begin(), o.args.end());
	return spawn(args, cwd, o);
}

Child startsys(const std::vector<std::string>& args, const fs::path& cwd, const Options& o)
{
	// The runner goes in front only under wine, whose cmd needs it; an emulator is left out, as
	// the system's own shell runs natively.
	std::vector<std::string> all = windows() ? config.runner : std::vector<std::string>{};
	all.insert(all.end(), args.begin(), args.end());
	return spawn(all, cwd, o);
}

std::string sysname(const std::string& prog)
{
	std::string name = fs::absolute(fs::path(config.bin) / (prog + config.exe)).string();
	if (windows()) {
		// Wine shows the root folder as drive Z, so /b/numgen.exe becomes Z:\b\numgen.exe.
		std::replace(name.begin(), name.end(), '/', '\\');
		name = "Z:" + name;
	}
	return name;
}

Result shell(const std::string& script, const fs::path& cwd)
{
	Child c = spawn({"/bin/sh", "-c", script}, cwd, {});
	return wait(c, "");
}

Result wait(Child& c, const std::string& input)
{
	Result r;
	size_t sent = 0;
	// With a pipe this gives the child the end of its input at once. At a console the terminal
	// stays open through c.out, so what a test typed into c.in beforehand is still read.
	if (input.empty()) {
		close(c.in);
		c.in = -1;
	}
	// Feed standard input and drain both outputs together, so that no pipe fills
	// up and stalls the child.
	while (c.out >= 0 || c.err >= 0) {
		pollfd p[3];
		int k = 0;
		if (c.in >= 0)
			p[k++] = {c.in, POLLOUT, 0};
		if (c.out >= 0)
			p[k++] = {c.out, POLLIN, 0};
		if (c.err >= 0)
			p[k++] = {c.err, POLLIN, 0};
		if (poll(p, nfds_t(k), 120000) <= 0) {
			kill(c);
			throw std::runtime_error("the program did not finish within two minutes");
		}
		for (int i = 0; i < k; i++) {
			if (p[i].revents == 0)
				continue;
			if (p[i].fd == c.in) {
				ssize_t w = write(c.in, input.data() + sent, input.size() - sent);
				if (w > 0)
					sent += size_t(w);
				// A failed write means that the child no longer reads, which is allowed: the rest
				// of the input is dropped and the output is still collected.
				if (w < 0 || sent == input.size()) {
					close(c.in);
					c.in = -1;
				}
				continue;
			}
			char buf[65536];
			ssize_t got = read(p[i].fd, buf, sizeof buf);
			std::string& to = p[i].fd == c.out ? r.out : r.err;
			// Both 0 and an error count as the end of the stream; a pseudo-terminal reports EIO,
			// not 0, once its last user has closed it.
			if (got > 0) {
				to.append(buf, size_t(got));
			} else {
				close(p[i].fd);
				(p[i].fd == c.out ? c.out : c.err) = -1;
			}
		}
	}
	if (c.in >= 0)
		close(c.in);
	c.in = -1;
	int st = 0;
	waitpid(c.pid, &st, 0);
	c.pid = -1;
	// A death by signal is shown as a shell shows it: SIGILL, 4, gives 132.
	r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
	return r;
}

// Can be called again or after wait: the pid and descriptors are set to -1 once used, so a number
// the system has since given to something else is not touched.
void kill(Child& c)
{
	if (c.pid > 0) {
		::kill(c.pid, SIGKILL);
		waitpid(c.pid, nullptr, 0);
		c.pid = -1;
	}
	for (int* fd : {&c.in, &c.out, &c.err}) {
		if (*fd >= 0)
			close(*fd);
		*fd = -1;
	}
}

bool until(const std::function<bool()>& what)
{
	// 6000 tries 10 ms apart make about a minute, plus the time what itself takes.
	for (int i = 0; i < 6000; i++) {
		if (what())
			return true;
		usleep(10000);
	}
	return what();
}

Result run(const std::string& prog, const std::string& input, const fs::path& cwd, const Options& o)
{
	Child c = start(prog, cwd, o);
	return wait(c, input);
}

void Sandbox::SetUp()
{
	std::string tmpl = (fs::temp_directory_path() / "order-e2e-XXXXXX").string();
	// FAIL leaves dir empty, which tells TearDown that there is nothing to remove.
	if (!mkdtemp(tmpl.data()))
		FAIL() << "mkdtemp: " << strerror(errno);
	dir = tmpl;
}

void Sandbox::TearDown()
{
	if (!dir.empty()) {
		std::error_code ec;
		// A test may have taken away the folder's permissions, and without them its entries could
		// not be removed.
		fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
		fs::remove_all(dir, ec);
	}
}

Result Sandbox::run(const std::string& prog, const std::string& input, const Options& o)
{
	return e2e::run(prog, input, dir, o);
}

void Sandbox::expect_sorts(const std::vector<int64_t>& v, const Options& o)
{
	std::string text = lines(v);
	spit(data(), text);
	Result r = run("orderdisk", std::to_string(v.size()) + "\n", o);
	expect_success(r);
	std::vector<int64_t> s = v;
	std::sort(s.begin(), s.end());
	// Compared inside EXPECT_TRUE so that a failure does not print both tables, which can hold
	// over a hundred thousand lines.
	EXPECT_TRUE(slurp(sorted()) == lines(s)) << "sorted.txt is not the sorted table";
	EXPECT_TRUE(slurp(data()) == text) << "rdata.txt changed";
}

}  // namespace e2e

int main(int argc, char** argv)
{
	::testing::InitGoogleTest(&argc, argv);
	// InitGoogleTest has already taken its own flags out of argv, so what is left must be known
	// here. --runner= may be repeated, one word each time, in order. putenv keeps the pointer it
	// is given, which is why --env= passes a part of argv and not of the local string.
	for (int i = 1; i < argc; i++) {
		std::string a = argv[i];
		// "--exe=.exe" splits into "--exe=" and ".exe". Without an equals sign find gives npos,
		// which plus 1 is 0, so flag is empty and only the comparison of the whole argument can
		// match.
		std::string flag = a.substr(0, a.find('=') + 1);
		std::string v = a.substr(flag.size());
		if (flag == "--bin=")
			e2e::config.bin = v;
		else if (flag == "--exe=")
			e2e::config.exe = v;
		else if (flag == "--runner=")
			e2e::config.runner.push_back(v);
		else if (flag == "--eol=")
			e2e::config.crlf = v == "crlf";
		else if (a == "--fixed-layout")
			e2e::config.fixed = true;
		else if (flag == "--env=")
			putenv(argv[i] + flag.size());
		else {
			fprintf(stderr, "e2e: unknown argument %s\n", argv[i]);
			return 2;
		}
	}
	return RUN_ALL_TESTS();
}
