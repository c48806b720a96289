#include "sysio.h"

#include "numtext.h"

#include <cerrno>
#include <sys/stat.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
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

// _O_TEXT: CR LF comes in as LF, and the file ends at a byte 0x1A, as it does for
// the C library's own "r" streams.
int openin(const char* name) { return _open(name, _O_RDONLY | _O_TEXT); }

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

// Some systems open a directory for reading, and then fail every read of it.
int openin(const char* name)
{
	int fd = open(name, O_RDONLY | O_CLOEXEC);
	struct stat st;
	if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
		close(fd);
		errno = EISDIR;
		return -1;
	}
	return fd;
}

long sysread(int fd, void* buf, size_t len) { return long(read(fd, buf, len)); }

// fflush on a seekable input stream sets the file's offset to the stream's
// position; the exit of the process would leave it where the last block ended.
void syncin(FILE* f) { fflush(f); }
#endif
