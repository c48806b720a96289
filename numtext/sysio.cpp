#include "sysio.h"

#include "numtext.h"

#include <cerrno>
#include <sys/stat.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

// The C run time keeps descriptors 0 to 2 for the standard streams even where no
// handle stands behind them, so no file takes their place. A missing standard
// input would fail every read; it reads as an empty one instead. The stream reads
// one byte at a time: its fflush drops what it holds without moving the file's
// offset, and its fseek, which does move it, is exact only without a buffer. The
// programs read only a few numbers from it.
void keepstd()
{
	if (_get_osfhandle(_fileno(stdin)) < 0)
		freopen("NUL", "r", stdin);
	setvbuf(stdin, nullptr, _IONBF, 0);
}

// _O_TEXT: CR LF comes in as LF, and the file ends at a byte 0x1A, as it does for
// the C library's own "r" streams.
int openin(const char* name) { return _open(name, _O_RDONLY | _O_TEXT); }

long sysread(int fd, void* buf, size_t len) { return _read(fd, buf, unsigned(len)); }

void syncin(FILE* f) { fseek(f, 0, SEEK_CUR); }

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
