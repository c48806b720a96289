// The calls of sysio.h on Linux and the other POSIX systems.
#include "sysio.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The stand-in is the read end of a pipe whose write end is closed, which needs no
// device file (a chroot or container may have no /dev/null): it reads as empty,
// and a write to it fails with EBADF, as it would on the closed descriptor.
bool keepstd()
{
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

// flock locks belong to the open file, and so to this run until it ends. Only the
// lock of another run stops this one: on a file system that keeps no locks (ENOLCK,
// EOPNOTSUPP and the like) the file is used unlocked, as it always was there. A
// device or pipe in place of a file holds nothing to protect and is not locked, so
// that runs may share /dev/null.
static int held(int fd, int how)
{
	struct stat st;
	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, how | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
		close(fd);
		return refused(refusal::heldbyother);
	}
	return fd;
}

// Some systems open a directory for reading, and then fail every read of it.
int openheldin(const char* name)
{
	int fd = open(name, O_RDONLY | O_CLOEXEC);
	struct stat st;
	if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
		close(fd);
		errno = EISDIR;
		return -1;
	}
	return fd < 0 ? fd : held(fd, LOCK_SH);
}

// A folder held open for the names in it alone: O_PATH on Linux, which needs no
// right to read the folder; O_SEARCH where the system has it; else a read.
#if defined(O_PATH)
constexpr int folderflags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int folderflags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int folderflags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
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
// holds the last name, which is left in *leaf ("." for a path that ends in a
// slash), or -1 with errno set. A path of one name stays in at.
static int enter(int at, char* path, const char** leaf)
{
	char* slash = strrchr(path, '/');
	*leaf = slash ? slash + 1 : path;
	if (**leaf == '\0')
		*leaf = ".";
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
	char leaf[PATH_MAX];
	bool stands;
	struct stat file;
};

// Reads the link leaf in folder at into path. False with errno set where it cannot
// be read or its target does not fit.
static bool readlinkto(int at, const char* leaf, char* path)
{
	char to[PATH_MAX];
	ssize_t k = readlinkat(at, leaf, to, sizeof to);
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

// What a step of walk makes of the name it is given: the link that stands there
// followed, the walk ended, or the walk ended with the folder kept by the step,
// which closes it then.
enum class next { follow,
	          stop,
	          keep };

// Walks the chain of links from name as an open follows it, one link at a time,
// with no path joined from them, so that it has no bound but the system's own
// number of links: the folder of each name entered (enter), and the last name in
// it handed to step(at, leaf), which follows the link that stands there, its
// target taken from the folder of the link, or ends the walk. The folder is closed
// at the end unless the step keeps it. False with errno set where the walk cannot
// go on: a name too long, a folder on the way that cannot be entered, a link that
// cannot be read, a chain of more than maxlinks links.
template <class Step>
static bool walk(const char* name, Step step)
{
	char path[PATH_MAX];
	if (!copyname(path, name))
		return false;
	int at = AT_FDCWD;
	bool walked = true;
	for (int links = 0;; links++) {
		const char* leaf;
		at = enter(at, path, &leaf);
		if (at == -1)
			return false;
		next then = step(at, static_cast<const char*>(leaf));
		if (then == next::keep)
			return true;
		if (then == next::stop)
			break;
		if (links == maxlinks) {
			errno = ELOOP;
			walked = false;
			break;
		}
		if (!readlinkto(at, leaf, path)) {
			walked = false;
			break;
		}
	}
	closefolder(at);
	return walked;
}

// The place of name. False with errno set where it cannot be told: a folder on the
// way that is absent (ENOENT) or a file (ENOTDIR), so that nothing can be made there;
// or one that cannot be searched, a chain of more than maxlinks links, and the like.
static bool placeof(const char* name, place* p)
{
	bool told = false;
	bool walked = walk(name, [&](int at, const char* leaf) {
		struct stat st;
		bool stands = fstatat(at, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0;
		if (!stands && errno != ENOENT)
			return next::stop;
		if (stands && S_ISLNK(st.st_mode))
			return next::follow;
		told = folderid(at, &p->folder) && copyname(p->leaf, leaf);
		p->stands = stands;
		if (stands)
			p->file = st;
		return next::stop;
	});
	return walked && told;
}

static bool isplace(int at, const char* leaf, const place* p)
{
	struct stat st;
	// A folder that cannot be told is taken to be the one compared with.
	return p && strcmp(leaf, p->leaf) == 0 && (!folderid(at, &st) || sameid(st, p->folder));
}

// The file that a run created for its output: the folder held open, the name in it
// and the file, so that it can be removed again, and only it.
struct made {
	int at;
	char leaf[PATH_MAX];
	struct stat file;
};

// Opens name for writing as an open with O_CREAT would, unless what it would create
// or open is at the place p (none where no place could be told): then sameasin, and
// nothing is created. Each name of the walk is compared and then opened in the
// folder held, without following a link there, so that what is created is what was
// compared, however the names change meanwhile. The last name is created only where
// nothing stands (O_EXCL), and then *m tells where, with the folder left open; else
// m->at is -1. Before a link is followed by hand, the system follows it to a file
// that stands, under its own rules (such as Linux's protected_symlinks); only where
// that file is absent is the link read.
static int openapart(const char* name, const place* p, made* m)
{
	m->at = -1;
	int fd = -1;
	bool walked = walk(name, [&](int at, const char* leaf) {
		if (isplace(at, leaf, p)) {
			fd = refused(refusal::sameasin);
			return next::stop;
		}
		fd = openat(at, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
		if (fd >= 0) {
			if (fstat(fd, &m->file) == 0 && copyname(m->leaf, leaf)) {
				m->at = at == AT_FDCWD ? open(".", folderflags) : at;
				if (m->at >= 0)
					return next::keep;
			}
			// A file that could not be told again is not removed.
			m->at = -1;
			return next::stop;
		}
		if (errno != EEXIST)
			return next::stop;
		fd = openat(at, leaf, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
		if (fd >= 0)
			return next::stop;
		int e = errno;
		struct stat st;
		if (fstatat(at, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
			errno = e;
			return next::stop;
		}
		fd = openat(at, leaf, O_WRONLY | O_CLOEXEC);
		if (fd >= 0 || errno != ENOENT)
			return next::stop;
		return next::follow;
	});
	return walked ? fd : -1;
}

// Removes the file that this run created, where its name still leads to it, and
// closes the folder it stands in.
static void unmake(made* m)
{
	if (m->at < 0)
		return;
	int e = errno;
	struct stat st;
	if (fstatat(m->at, m->leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 && sameid(st, m->file))
		unlinkat(m->at, m->leaf, 0);
	close(m->at);
	m->at = -1;
	errno = e;
}

// Whether the file st is the regular file on standard input, which emptying would
// take from this run before it reads it.
static bool isstdin(const struct stat& st)
{
	struct stat in;
	return fstat(0, &in) == 0 && S_ISREG(in.st_mode) && sameid(in, st);
}

// Whether the file st is the one this run reads: the one open on in, the one that
// inname led to at the earlier look (p), or the one that inname leads to now. Where
// this run could not open inname and it cannot be looked up now for another reason
// than its absence, *unknown is set.
static bool isin(const struct stat& st, int in, const char* inname, const place* p, bool* unknown)
{
	struct stat a;
	if (in >= 0 && fstat(in, &a) == 0 && sameid(a, st))
		return true;
	if (p && p->stands && sameid(p->file, st))
		return true;
	if (stat(inname, &a) == 0)
		return sameid(a, st);
	*unknown = in < 0 && errno != ENOENT && errno != ENOTDIR;
	return false;
}

// The device and inode name one file, whatever name and link it is reached by. The
// output is opened without emptying it, and compared once open, by its descriptor,
// with the file this run reads (isin) and with standard input; only after that last
// look may the caller empty it (emptystream). The order matters: whatever changed
// since an earlier look (a folder moved into place on a link's way, the data file
// made and linked to the output's name, names that a case-folding file system takes
// for one) is seen in the file actually open, and a file is emptied only once it
// is shown to be another. Where inname is given, name is opened apart from its
// place, which also keeps from creating inname where it is absent; a file that the
// open created and that turns out to be the data file's is removed again. Where the
// open fails (no right to write, a read-only file system), the file that name leads
// to is compared all the same, so that a link to the data file is refused as such.
// Compared before the lock: a second open file of the one this run reads would find
// this run's own lock.
int openheldout(const char* name, int in, const char* inname)
{
	if (!inname) {
		int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
		struct stat st;
		if (fd >= 0 && fstat(fd, &st) == 0 && isstdin(st)) {
			close(fd);
			return refused(refusal::sameasstdin);
		}
		return fd < 0 ? fd : held(fd, LOCK_EX);
	}
	static place p;
	const place* was = placeof(inname, &p) ? &p : nullptr;
	if (!was && in < 0 && errno != ENOENT && errno != ENOTDIR)
		return refused(refusal::inunknown);
	made m;
	int fd = openapart(name, was, &m);
	struct stat st;
	bool unknown = false;
	if (fd == -1) {
		int e = errno;
		bool same = stat(name, &st) == 0 && isin(st, in, inname, was, &unknown);
		errno = e;
		return same ? refused(refusal::sameasin) : -1;
	}
	if (fd < 0)
		return fd;
	int why = 0;
	if (fstat(fd, &st) != 0)
		why = -1;
	else if (isin(st, in, inname, was, &unknown))
		why = refused(refusal::sameasin);
	else if (unknown)
		why = refused(refusal::inunknown);
	else if (isstdin(st))
		why = refused(refusal::sameasstdin);
	if (why != 0) {
		int e = errno;
		close(fd);
		unmake(&m);
		errno = e;
		return why;
	}
	if (m.at >= 0)
		close(m.at);
	return held(fd, LOCK_EX);
}

// Only a regular file is emptied: a device such as /dev/null has no length to cut.
FILE* emptystream(int fd)
{
	struct stat st;
	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)
		return nullptr;
	return fdopen(fd, "w");
}

long sysread(int fd, void* buf, size_t len) { return long(read(fd, buf, len)); }

// fflush on a seekable input stream sets the file's offset to the stream's
// position; the exit of the process would leave it where the last chunk ended.
void syncin(FILE* f) { fflush(f); }

// Only other runs take the flock locks that hold a file here.
holdmark markheld(const char*) { return {"", nullptr}; }
refusal heldby(const holdmark&) { return refusal::heldbyother; }
void nap() {}
