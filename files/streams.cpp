// The standard streams and the output streams at their ends: the stand-ins of the
// closed standard descriptors, what standard input has left for the next program,
// the system's read, and the close of an output checked.

#include "files.h"

#include "fail/fail.h"
#include "sysio.h"

#include <cerrno>

void keepstd()
{
	if (!standins())
		fail("cannot open a stand-in for a closed standard stream");
}

long sysread(int fd, void* buf, size_t len) { return readsome(fd, buf, len); }

void leaverest() { syncin(stdin); }

void writefailed(const char* name) { failc(lasterrno(), "error writing %s", name); }

// Some file systems (network shares, FUSE) take writes into a cache and report a
// full disk or quota only when the file is closed, so the close is checked too: an
// exit that closed the stream would drop its error.
void closeout(FILE* f, const char* name)
{
	errno = 0;
	if (fflush(f) != 0 || ferror(f))
		writefailed(name);
	errno = 0;
	if (fclose(f) != 0)
		writefailed(name);
}
