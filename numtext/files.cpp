// The data file and the result file, each held for the run that opens it: a run
// never writes a file that another run reads or writes, nor reads one that another
// run writes, and finds out before it empties anything.

#include "numtext.h"

#include "fail.h"
#include "sysio.h"

[[noreturn]] static void inuse(const char* name) { failx("%s is in use by another run", name); }

int openin(const char* name)
{
	int fd = openheldin(name);
	if (fd == heldbyother)
		inuse(name);
	return fd;
}

FILE* openout(const char* name, int in, const char* inname)
{
	// A buffer of the library's own choosing is 4 KiB with glibc, which also
	// ignores the size asked for when no buffer is given.
	static char buf[1 << 16];
	int fd = openheldout(name, in, inname);
	if (fd == heldbyother)
		inuse(name);
	if (fd == sameasin)
		failx("%s is the same file as %s", name, inname);
	FILE* f = fd < 0 ? nullptr : emptystream(fd);
	if (!f)
		fail("cannot create %s", name);
	setvbuf(f, buf, _IOFBF, sizeof buf);
	return f;
}
