#include "sysio.h"

#include <cerrno>
#include <sys/stat.h>

#if defined(_WIN32)
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <windows.h>

// The C run time keeps descriptors 0 to 2 for the standard streams even where no
// usable handle stands behind them, so no file takes their place; but every read of
// a missing standard input would fail, and it reads as an empty one instead. The
// stream reads one byte at a time (the programs read only a few numbers from it),
// so that what it has taken ahead is at most the one character pushed back.
bool keepstd()
{
	HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdin)));
	if (h == INVALID_HANDLE_VALUE || h == nullptr || GetFileType(h) == FILE_TYPE_UNKNOWN)
		freopen("NUL", "r", stdin);
	setvbuf(stdin, nullptr, _IONBF, 0);
	return true;
}

// A share mode holds a file for the life of its handle: _SH_DENYWR lets others read
// it but no one write it, and an open that the share mode of another handle
// refuses, or whose own share mode refuses the access that another handle has,
// fails with ERROR_SHARING_VIOLATION. Every other failure keeps the C library's own
// errno, as its fopen gives.
static int held(int fd) { return fd < 0 && _doserrno == ERROR_SHARING_VIOLATION ? heldbyother : fd; }

// _O_TEXT: CR LF comes in as LF, and the file ends at a byte 0x1A, as it does for
// the C library's own "r" streams.
int openheldin(const char* name) { return held(_sopen(name, _O_RDONLY | _O_TEXT, _SH_DENYWR)); }

// The volume's serial number and the file's index name one file, whatever name and
// link it is reached by. A name is opened for its attributes alone, which no share
// mode refuses.
static bool same(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
	return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
	       a.nFileIndexLow == b.nFileIndexLow;
}

static bool fdinfo(int fd, BY_HANDLE_FILE_INFORMATION* i)
{
	return GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), i);
}

static bool nameinfo(const char* name, BY_HANDLE_FILE_INFORMATION* i)
{
	HANDLE h = CreateFileA(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
	                       nullptr, OPEN_EXISTING, 0, nullptr);
	if (h == INVALID_HANDLE_VALUE)
		return false;
	bool got = GetFileInformationByHandle(h, i);
	CloseHandle(h);
	return got;
}

static bool absent(const char* name)
{
	return GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND;
}

// Whether name is a link whose file is absent, as Windows shows one: the link
// itself stands, what it names does not.
static bool dangling(const char* name)
{
	DWORD a = GetFileAttributesA(name);
	BY_HANDLE_FILE_INFORMATION i;
	return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) && !nameinfo(name, &i) &&
	       GetLastError() == ERROR_FILE_NOT_FOUND;
}

// Compared before the open: the share mode that holds the file this run reads
// would refuse this run's own open of it for writing. Where inname is absent, a
// link name whose file is absent may name it, and an open would create it there;
// where such a link leads cannot be told here, so it is refused. Windows shows the
// link itself; wine shows it as no file at all, and only an exclusive create of
// name finds it standing.
int openheldout(const char* name, int in, const char* inname)
{
	BY_HANDLE_FILE_INFORMATION a, b;
	bool known = in >= 0 ? fdinfo(in, &a) : inname && nameinfo(inname, &a);
	if (known && nameinfo(name, &b) && same(a, b))
		return sameasin;
	const int flags = _O_WRONLY | _O_CREAT | _O_TEXT;
	if (in < 0 && inname && absent(inname)) {
		if (dangling(name))
			return sameasin;
		if (absent(name)) {
			int fd = _sopen(name, flags | _O_EXCL, _SH_DENYWR, _S_IREAD | _S_IWRITE);
			if (fd >= 0 || errno != EEXIST)
				return held(fd);
			if (absent(name))
				return sameasin;
		}
	}
	return held(_sopen(name, flags, _SH_DENYWR, _S_IREAD | _S_IWRITE));
}

// The stream takes the text mode of the descriptor: LF goes out as CR LF.
FILE* emptystream(int fd) { return _chsize(fd, 0) == 0 ? _fdopen(fd, "w") : nullptr; }

long sysread(int fd, void* buf, size_t len) { return _read(fd, buf, unsigned(len)); }

// The character pushed back after the last number is taken again and the file's
// offset moved back over it; the stream's own fflush and fseek leave it taken. A
// line end that came in as CR LF goes back as its LF alone.
void syncin(FILE* f)
{
	if (getc(f) != EOF)
		_lseeki64(_fileno(f), -1, SEEK_CUR);
}

void prefault(void*, size_t, void*, size_t) {}

#else
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <cstdint>
#include <sys/file.h>
#include <sys/mman.h>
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
		return heldbyother;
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

// Where an open of name with O_CREAT would make the file, for a name that stands
// for no file: the folder, by device and inode, and the name in it. name is
// followed through its chain of symbolic links, as the open would follow it (up to
// the system's 40), to the last name, which is absent. False where it cannot be
// told: the open would then fail anyway, or find a file.
struct place {
	dev_t dev;
	ino_t ino;
	char leaf[PATH_MAX];
};

static bool placeof(const char* name, place* p)
{
	char path[PATH_MAX], to[PATH_MAX];
	if (strlen(name) >= sizeof path)
		return false;
	strcpy(path, name);
	for (int hops = 0; hops < 40; hops++) {
		ssize_t k = readlink(path, to, sizeof to - 1);
		if (k < 0)
			break;
		to[k] = '\0';
		// A relative target is taken from the folder of the link.
		const char* slash = strrchr(path, '/');
		size_t keep = to[0] == '/' || !slash ? 0 : size_t(slash - path) + 1;
		if (keep + size_t(k) >= sizeof path)
			return false;
		memcpy(path + keep, to, size_t(k) + 1);
	}
	char* slash = strrchr(path, '/');
	const char* leaf = slash ? slash + 1 : path;
	if (*leaf == '\0' || strcmp(leaf, ".") == 0 || strcmp(leaf, "..") == 0)
		return false;
	strcpy(p->leaf, leaf);
	if (slash == path)
		path[1] = '\0';
	else if (slash)
		*slash = '\0';
	else
		strcpy(path, ".");
	struct stat st;
	if (stat(path, &st) != 0)
		return false;
	p->dev = st.st_dev;
	p->ino = st.st_ino;
	return true;
}

// Whether name, absent, would be made as inname, which is absent too: a dangling
// link to it, which an open with O_CREAT would make it through.
static bool makesas(const char* name, const char* inname)
{
	struct stat st;
	if (stat(name, &st) == 0 || errno != ENOENT || stat(inname, &st) == 0 || errno != ENOENT)
		return false;
	static place a, b;
	return placeof(name, &a) && placeof(inname, &b) && a.dev == b.dev && a.ino == b.ino &&
	       strcmp(a.leaf, b.leaf) == 0;
}

// The device and inode name one file, whatever name and link it is reached by. An
// open of a file that stands empties nothing, so the file is compared once open:
// with the one open on in, or where this run could not open it, the file that
// inname names (one without the right to read it). Compared before the lock: a
// second open file of the one this run reads would find this run's own lock.
int openheldout(const char* name, int in, const char* inname)
{
	if (in < 0 && inname && makesas(name, inname))
		return sameasin;
	int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
	struct stat a, b;
	bool known = in >= 0 ? fstat(in, &a) == 0 : inname && stat(inname, &a) == 0;
	if (fd >= 0 && known && fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
		close(fd);
		return sameasin;
	}
	return fd < 0 ? fd : held(fd, LOCK_EX);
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

#if defined(MADV_POPULATE_WRITE)
static void populate(uintptr_t from, uintptr_t to)
{
	if (from < to)
		madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

// Ranges at most this far apart are mapped in one call, the pages between them too.
const uintptr_t closegap = 64 * 1024;

void prefault(void* a, size_t alen, void* b, size_t blen)
{
	uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
	uintptr_t a0 = uintptr_t(a) & ~(page - 1), a1 = uintptr_t(a) + alen;
	uintptr_t b0 = uintptr_t(b) & ~(page - 1), b1 = uintptr_t(b) + blen;
	if (a1 + closegap < b0 || b1 + closegap < a0) {
		populate(a0, a1);
		populate(b0, b1);
	} else
		populate(a0 < b0 ? a0 : b0, a1 > b1 ? a1 : b1);
}
#else
void prefault(void*, size_t, void*, size_t) {}
#endif
#endif
