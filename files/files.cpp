// The data file and the result file, each held for the run that opens it: a run
// never writes a file that another run reads or writes, nor reads one that another
// run writes, and finds out before it empties anything.

#include "files.h"

#include "sysio.h"

#include <cerrno>

// The open, with this run's mark set on the file first (sysio.h). Where the file is
// held and no other run's mark stands, the holder may be a run in its last moment,
// whose mark goes a moment before its files: the open is tried again for half a
// second before the holder is taken for another program, which keeps a file for
// as long as it shows it.
template <class Open>
static int heldopen(const char* name, Open open)
{
	for (int tries = 1;; tries++) {
		holdmark m = markheld(name);
		int fd = open();
		if (refusalof(fd) != refusal::heldbyother)
			return fd;
		refusal who = heldby(m);
		if (who != refusal::heldbyprogram || tries == 50)
			return refused(who);
		nap();
	}
}

infile openin(const char* name)
{
	int fd = heldopen(name, [&] { return openheldin(name); });
	if (refusal why = refusalof(fd); why != refusal::none)
		return {-1, why, 0};
	return {fd, refusal::none, fd < 0 ? errno : 0};
}

static outfile opened(int fd)
{
	// A buffer of the library's own choosing is 4 KiB with glibc, which also
	// ignores the size asked for when no buffer is given.
	static char buf[1 << 16];
	if (refusal why = refusalof(fd); why != refusal::none)
		return {nullptr, why, why == refusal::inunknown ? errno : 0};
	FILE* f = fd < 0 ? nullptr : emptystream(fd);
	if (!f)
		return {nullptr, refusal::none, errno};
	setvbuf(f, buf, _IOFBF, sizeof buf);
	return {f, refusal::none, 0};
}

outfile openout(const char* name)
{
	return opened(heldopen(name, [&] { return openheldout(name, -1, nullptr); }));
}

outfile openoutnotsame(const char* name, int in, const char* inname)
{
	return opened(heldopen(name, [&] { return openheldout(name, in, inname); }));
}
