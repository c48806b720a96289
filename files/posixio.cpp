// The calls of sysio.h on Linux and the other POSIX systems.
#include "sysio.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The stand-in is the read end of a pipe whose write end is closed, which needs no
// device file (a chroot or container may have no /dev/null): it reads as empty,
// and a write to it fails with EBADF, as it would on the closed descriptor. A write
// beyond RLIMIT_FSIZE fails with EFBIG once SIGXFSZ is ignored.
bool standins()
{
	signal(SIGXFSZ, SIG_IGN);
	bool closed[3];
	bool any = false;
	for (int fd = 0; fd <= 2; fd++) {
		closed[fd] = fcntl(fd, F_GETFD) < 0 && errno == EBADF;
		any = any || closed[fd];
	}
	if (!any)
		return true;
	// pipe takes the lowest free numbers, which may be closed standard ones.
	int p[2];
	if (pipe(p) != 0)
		return false;
	close(p[1]);
	for (int fd = 0; fd <= 2; fd++)
		if (closed[fd] && fd != p[0] && dup2(p[0], fd) != fd)
			return false;
	if (p[0] > 2)
		close(p[0]);
	return true;
}

// The error number that goes with why: errno for a failed look, else none.
static int lookerr(refusal why)
{
	bool look = why == refusal::inunknown || why == refusal::stdinunknown || why == refusal::unexamined ||
	            why == refusal::unlockable;
	return look ? errno : 0;
}

static opened shut(int fd, refusal why, int err)
{
	close(fd);
	return {-1, why, err};
}

// Whether a failed flock means a file system that keeps no locks: NFS without its
// lock service (ENOLCK), and those that refuse the call itself.
static bool nolocks(int e) { return e == ENOLCK || e == EOPNOTSUPP || e == ENOTSUP || e == ENOSYS || e == EINVAL; }

// flock locks belong to the open file, and so to this run until it ends. Only the
// lock of another run refuses the file: on a file system that keeps no locks the
// file is used unlocked, as it always was there; any other failure of the lock
// (an I/O error of a FUSE or network file system) leaves the file unheld, and is
// one. A device or pipe in place of a file (st) holds nothing to protect and is
// not locked, so that runs may share /dev/null.
static opened hold(int fd, const struct stat& st, int how)
{
	if (!S_ISREG(st.st_mode) || flock(fd, how | LOCK_NB) == 0 || nolocks(errno))
		return {fd, refusal::none, 0};
	if (errno == EWOULDBLOCK)
		return shut(fd, refusal::heldbyother, 0);
	return shut(fd, refusal::unlockable, errno);
}

// Some systems open a directory for reading, and then fail every read of it.
opened openheldin(const char* name)
{
	int fd = open(name, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return {-1, refusal::none, errno};
	struct stat st;
	if (fstat(fd, &st) != 0)
		return shut(fd, refusal::unexamined, errno);
	if (S_ISDIR(st.st_mode))
		return shut(fd, refusal::none, EISDIR);
	return hold(fd, st, LOCK_SH);
}

// A folder held open for the names in it alone: O_PATH on Linux, which needs no
// right to read the folder; O_SEARCH where the system has it; else a read. And a
// name looked at through its links, as the system follows them, opening no file:
// O_PATH, which opens neither a FIFO nor a device; else a read that does not wait.
#if defined(O_PATH)
constexpr int folderflags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int lookflags = O_PATH | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int folderflags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
constexpr int lookflags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
#else
constexpr int folderflags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int lookflags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
#endif

// As many links as Linux follows for one name.
constexpr int maxlinks = 40;

static void closefolder(int at)
{
	if (at != AT_FDCWD) {
		int e = errno;
		close(at);
		errno = e;
	}
}

// Takes path from the folder at, as the system takes a link's target from the
// folder of the link: the folder part (cut off in place) opened, the system
// following whatever links stand in it, and at closed. Returns the folder that
// holds the last name, which is left in *last ("." for a path that ends in a
// slash), or -1 with errno set. A path of one name stays in at.
static int enter(int at, char* path, const char** last)
{
	char* slash = strrchr(path, '/');
	*last = slash ? slash + 1 : path;
	if (**last == '\0')
		*last = ".";
	if (!slash)
		return at;
	*slash = '\0';
	int to = openat(at, slash == path ? "/" : path, folderflags);
	closefolder(at);
	return to;
}

static bool folderid(int at, struct stat* st) { return at == AT_FDCWD ? stat(".", st) == 0 : fstat(at, st) == 0; }

static bool sameid(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Where a name leads, its links followed one at a time as an open follows them: the
// folder, by device and inode, and the last name in it, that an open with O_CREAT
// would make the file under; and the file, where one stands there.
struct place {
	struct stat folder;
	char last[PATH_MAX];
	bool stands;
	struct stat file;
};

// Reads the link last in folder at into path. False with errno set where it cannot
// be read or its target does not fit.
static bool readlinkto(int at, const char* last, char* path)
{
	char to[PATH_MAX];
	ssize_t k = readlinkat(at, last, to, sizeof to);
	if (k < 0)
		return false;
	if (size_t(k) >= sizeof to) {
		errno = ENAMETOOLONG;
		return false;
	}
	memcpy(path, to, size_t(k));
	path[k] = '\0';
	return true;
}

static bool copyname(char* path, const char* name)
{
	if (strlen(name) >= PATH_MAX) {
		errno = ENAMETOOLONG;
		return false;
	}
	strcpy(path, name);
	return true;
}

// What a visit of chase makes of the name it is given: the link that stands there
// followed, the chase ended, or the chase ended with the folder kept by the
// visitor, which closes it then.
enum class next { follow,
	          stop,
	          keep };

// Chases the chain of links from name as an open follows it, one link at a time,
// with no path joined from them, so that it has no bound but the system's own
// number of links: the folder of each name entered (enter), and the last name in
// it handed to visit(at, last), which follows the link that stands there, its
// target taken from the folder of the link, or ends the chase. The folder is
// closed at the end unless the visitor keeps it. False with errno set where the
// chase cannot go on: a name too long, a folder on the way that cannot be entered, a link that
// cannot be read, a chain of more than maxlinks links.
template <class Visit>
static bool chase(const char* name, Visit visit)
{
	char path[PATH_MAX];
	if (!copyname(path, name))
		return false;
	int at = AT_FDCWD;
	bool chased = true;
	for (int links = 0;; links++) {
		const char* last;
		at = enter(at, path, &last);
		if (at == -1)
			return false;
		next then = visit(at, static_cast<const char*>(last));
		if (then == next::keep)
			return true;
		if (then == next::stop)
			break;
		if (links == maxlinks) {
			errno = ELOOP;
			chased = false;
			break;
		}
		if (!readlinkto(at, last, path)) {
			chased = false;
			break;
		}
	}
	closefolder(at);
	return chased;
}

// The place of name. False with errno set where it cannot be told: a folder on the
// way that is absent (ENOENT) or a file (ENOTDIR), so that nothing can be made there;
// or one that cannot be searched, a chain of more than maxlinks links, and the like.
static bool placeof(const char* name, place* p)
{
	bool told = false;
	bool chased = chase(name, [&](int at, const char* last) {
		struct stat st;
		bool stands = fstatat(at, last, &st, AT_SYMLINK_NOFOLLOW) == 0;
		if (!stands && errno != ENOENT)
			return next::stop;
		if (stands && S_ISLNK(st.st_mode))
			return next::follow;
		told = folderid(at, &p->folder) && copyname(p->last, last);
		p->stands = stands;
		if (stands)
			p->file = st;
		return next::stop;
	});
	return chased && told;
}

// Whether the last name in folder at is the place p (none where no place could be
// told): sameasin; inunknown, with errno set, where the folder cannot be looked at.
static refusal isplace(int at, const char* last, const place* p)
{
	if (!p || strcmp(last, p->last) != 0)
		return refusal::none;
	struct stat st;
	if (!folderid(at, &st))
		return refusal::inunknown;
	return sameid(st, p->folder) ? refusal::sameasin : refusal::none;
}

// The file that a run created for its output, where it created one: the folder
// held (open, or the current one, which the process holds), the name in it and the
// file, so that it can be removed again, and only it.
struct made {
	bool created;
	int at;
	char last[PATH_MAX];
	struct stat file;
};

static void unmake(const made& m);

// Creates the last name in folder at, where nothing stands there, as the system
// creates a file (O_EXCL, never through a link), and holds it at once, before any
// other run can open it. Whatever undoing it needs is had before: the folder, which
// the chase holds open or which is the current one, so that no limit on descriptors
// can leave a file made that cannot be removed again. The descriptor, or -1 with
// errno set (EEXIST where a name stands); *m tells where. Another run's lock, which
// can only have been taken in the moment since, makes the file that run's:
// heldbyother, and it is left. A lock that fails otherwise is unlockable, and the
// file is removed again.
static opened create(int at, const char* last, made* m)
{
	int fd = openat(at, last, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
	if (fd < 0 || !copyname(m->last, last) || fstat(fd, &m->file) != 0) {
		int e = errno;
		// A file that cannot be told again is not removed.
		if (fd >= 0)
			close(fd);
		return {-1, fd < 0 ? refusal::none : refusal::unexamined, e};
	}
	m->at = at;
	if (flock(fd, LOCK_EX | LOCK_NB) == 0 || nolocks(errno)) {
		m->created = true;
		return {fd, refusal::none, 0};
	}
	refusal why = errno == EWOULDBLOCK ? refusal::heldbyother : refusal::unlockable;
	int e = lookerr(why);
	if (why == refusal::unlockable)
		unmake(*m);
	return shut(fd, why, e);
}

// Opens name for writing as an open with O_CREAT would, unless what it would create
// or open is at the place p (none where no place could be told): then sameasin, and
// nothing is created. Each name of the chase is compared and then opened in the
// folder held, without following a link there, so that what is created is what was
// compared, however the names change meanwhile. The last name is created only where
// nothing stands (create), and then *m tells where, with its folder left open;
// else m->created is false. A file that stands is opened with O_CREAT all the
// same, so that the system's rules for an open that may create (protected_regular,
// protected_fifos) hold for it as for the shell's ">". A link that stands is first followed by the system, under its own
// rules for links (protected_symlinks), before it is followed by hand.
static opened openapart(const char* name, const place* p, made* m)
{
	m->created = false;
	opened o = {-1, refusal::none, 0};
	bool chased = chase(name, [&](int at, const char* last) {
		o.why = isplace(at, last, p);
		if (o.why != refusal::none) {
			o.err = lookerr(o.why);
			return next::stop;
		}
		o = create(at, last, m);
		if (o.fd >= 0)
			return next::keep;
		if (o.why != refusal::none || o.err != EEXIST)
			return next::stop;
		// A file that goes in the moment since is made here, and not known to be
		// this run's: a refusal then leaves it, empty.
		o.fd = openat(at, last, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
		o.err = errno;
		if (o.fd >= 0)
			return next::stop;
		struct stat st;
		if (fstatat(at, last, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
			return next::stop;
		int look = openat(at, last, lookflags);
		if (look >= 0)
			close(look);
		else if (errno != ENOENT) {
			o.err = errno;
			return next::stop;
		}
		return next::follow;
	});
	if (!chased && o.fd < 0 && o.why == refusal::none)
		o.err = errno;
	return o;
}

// Removes the file that this run created, where its name still leads to it.
// Called while the file is still open, and so held by this run (create): a run
// that opened it meanwhile is refused ("in use by another run") and has written
// nothing. What no call can rule out is a file renamed onto the name in the moment
// between the look and the removal, which is removed instead.
static void unmake(const made& m)
{
	int e = errno;
	struct stat st;
	if (fstatat(m.at, m.last, &st, AT_SYMLINK_NOFOLLOW) == 0 && sameid(st, m.file))
		unlinkat(m.at, m.last, 0);
	errno = e;
}

// Whether the file st is the regular file on standard input, which emptying would
// take from this run before it reads it: sameasstdin; stdinunknown with errno set
// where standard input cannot be looked at.
static refusal asstdin(const struct stat& st)
{
	struct stat in;
	if (fstat(0, &in) != 0)
		return refusal::stdinunknown;
	return S_ISREG(in.st_mode) && sameid(in, st) ? refusal::sameasstdin : refusal::none;
}

// Whether the file st is the one this run reads: the one open on in, the one that
// inname led to at the earlier look (p), or the one that inname leads to now:
// sameasin, where any of them shows it. Where none does and one of these looks
// failed, for another reason than inname's absence: inunknown, with errno set.
static refusal isin(const struct stat& st, int in, const char* inname, const place* p)
{
	struct stat a;
	int failed = 0;
	if (in >= 0) {
		if (fstat(in, &a) != 0)
			failed = errno;
		else if (sameid(a, st))
			return refusal::sameasin;
	}
	if (p && p->stands && sameid(p->file, st))
		return refusal::sameasin;
	if (stat(inname, &a) == 0) {
		if (sameid(a, st))
			return refusal::sameasin;
	} else if (errno != ENOENT && errno != ENOTDIR && failed == 0) {
		failed = errno;
	}
	errno = failed;
	return failed != 0 ? refusal::inunknown : refusal::none;
}

// Only a regular file is emptied: a device such as /dev/null has no length to cut.
static opened emptied(opened o, const struct stat& st)
{
	if (o.fd >= 0 && S_ISREG(st.st_mode) && ftruncate(o.fd, 0) != 0)
		return shut(o.fd, refusal::none, errno);
	return o;
}

// A program that writes its output to a file writes no standard output: where a
// FIFO stands in the file's place and its reader has gone, the write fails with
// EPIPE and is reported, rather than end the run by SIGPIPE without a word.
static void nopipesignal() { signal(SIGPIPE, SIG_IGN); }

opened openheldout(const char* name)
{
	nopipesignal();
	int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
	if (fd < 0)
		return {-1, refusal::none, errno};
	struct stat st;
	if (fstat(fd, &st) != 0)
		return shut(fd, refusal::unexamined, errno);
	if (refusal why = asstdin(st); why != refusal::none)
		return shut(fd, why, lookerr(why));
	return emptied(hold(fd, st, LOCK_EX), st);
}

// The device and inode name one file, whatever name and link it is reached by. The
// output is opened without emptying it, and compared once open, by its descriptor,
// with the file this run reads (isin) and with standard input; only after that last
// look is it emptied. The order matters: whatever changed since an earlier look (a
// folder moved into place on a link's way, the data file made and linked to the
// output's name, names that a case-folding file system takes for one) is seen in
// the file actually open, and a file is emptied only once it is shown to be
// another. name is opened apart from inname's place, which also keeps from
// creating inname where it is absent; a file that the open created and that turns
// out to be the data file's is removed again, while this run holds it. Where the
// open fails (no right to write, a read-only file system), the file that name
// leads to is compared all the same, so that a link to the data file is refused as
// such. A file that stood is held only after the comparison: a second open file of
// the one this run reads would find this run's own lock.
opened openheldoutnotsame(const char* name, int in, const char* inname)
{
	nopipesignal();
	static place p;
	const place* was = placeof(inname, &p) ? &p : nullptr;
	if (!was && errno != ENOENT && errno != ENOTDIR)
		return {-1, refusal::inunknown, errno};
	made m;
	opened o = openapart(name, was, &m);
	struct stat st;
	if (o.fd < 0) {
		if (o.why == refusal::none && stat(name, &st) == 0 && isin(st, in, inname, was) == refusal::sameasin)
			return {-1, refusal::sameasin, 0};
		return o;
	}
	refusal why = fstat(o.fd, &st) != 0 ? refusal::unexamined : isin(st, in, inname, was);
	if (why == refusal::none)
		why = asstdin(st);
	if (why != refusal::none) {
		int e = lookerr(why);
		if (m.created) {
			unmake(m);
			closefolder(m.at);
		}
		return shut(o.fd, why, e);
	}
	if (m.created) {
		closefolder(m.at);
		return emptied(o, st);
	}
	return emptied(hold(o.fd, st, LOCK_EX), st);
}

FILE* streamon(int fd) { return fdopen(fd, "w"); }

long readsome(int fd, void* buf, size_t len) { return long(read(fd, buf, len)); }

// fflush on a seekable input stream sets the file's offset to the stream's
// position; the exit of the process would leave it where the last chunk ended.
void syncin(FILE* f) { fflush(f); }

// Only other runs take the flock locks that hold a file here.
holdmark markheld(const char*) { return {"", nullptr}; }
refusal heldby(const holdmark&) { return refusal::heldbyother; }
void nap() {}
