#include "sysio.h"

#include "numtext.h"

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
void keepstd()
{
	HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdin)));
	if (h == INVALID_HANDLE_VALUE || h == nullptr || GetFileType(h) == FILE_TYPE_UNKNOWN)
		freopen("NUL", "r", stdin);
	setvbuf(stdin, nullptr, _IONBF, 0);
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
// link it is reached by. name is opened for its attributes alone, which no share
// mode refuses.
static bool samefile(int fd, const char* name)
{
	HANDLE h = CreateFileA(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
	                       nullptr, OPEN_EXISTING, 0, nullptr);
	if (h == INVALID_HANDLE_VALUE)
		return false;
	BY_HANDLE_FILE_INFORMATION a, b;
	bool same = GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &a) &&
	            GetFileInformationByHandle(h, &b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
	            a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
	CloseHandle(h);
	return same;
}

// Compared before the open: the share mode that holds the file this run reads
// would refuse this run's own open of it for writing.
int openheldout(const char* name, int in)
{
	if (in >= 0 && samefile(in, name))
		return sameasin;
	return held(_sopen(name, _O_WRONLY | _O_CREAT | _O_TEXT, _SH_DENYWR, _S_IREAD | _S_IWRITE));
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

#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Opened read-only, so that a write to a stand-in for standard output or error
// fails as it would on the closed descriptor. open takes the lowest free number,
// which is fd itself.
void keepstd()
{
	for (int fd = 0; fd <= 2; fd++)
		if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
			open("/dev/null", O_RDONLY);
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

// The device and inode name one file, whatever name and link it is reached by.
// Compared before the lock: a second open file of the one this run reads would
// find this run's own lock.
int openheldout(const char* name, int in)
{
	int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
	struct stat a, b;
	if (fd >= 0 && in >= 0 && fstat(in, &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev &&
	    a.st_ino == b.st_ino) {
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
#endif
