// The data file and the result file, each held for the run that opens it: a run
// never writes a file that another run reads or writes, nor reads one that another
// run writes, and finds out before it empties anything.

#include "files.h"

#include "sysio.h"

#include <cerrno>

infile openin(const char* name)
{
	int fd = openheldin(name);
	if (fd == heldbyother)
		return {-1, heldbyother};
	return {fd, fd < 0 ? errno : 0};
}

static outfile opened(int fd)
{
	// A buffer of the library's own choosing is 4 KiB with glibc, which also
	// ignores the size asked for when no buffer is given.
	static char buf[1 << 16];
	if (fd == heldbyother || fd == sameasin || fd == sameasstdin)
		return {nullptr, fd, 0};
	if (fd == inunknown)
		return {nullptr, inunknown, errno};
	FILE* f = fd < 0 ? nullptr : emptystream(fd);
	if (!f)
		return {nullptr, errno, 0};
	setvbuf(f, buf, _IOFBF, sizeof buf);
	return {f, 0, 0};
}

outfile openout(const char* name) { return opened(openheldout(name, -1, nullptr)); }

outfile openoutapart(const char* name, int in, const char* inname) { return opened(openheldout(name, in, inname)); }
