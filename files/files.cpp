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
static opened heldopen(const char* name, Open open)
{
	for (int tries = 1;; tries++) {
		holdmark m = markheld(name);
		opened o = open();
		if (o.why != refusal::heldbyother)
			return o;
		refusal who = heldby(m);
		if (who != refusal::heldbyprogram || tries == 50)
			return {-1, who, 0};
		nap();
	}
}

opened openin(const char* name)
{
	return heldopen(name, [&] { return openheldin(name); });
}

// A buffer of the library's own choosing is 4 KiB with glibc, which also ignores
// the size asked for when no buffer is given.
static outfile streamed(const opened& o)
{
	static char buf[1 << 16];
	if (o.fd < 0)
		return {nullptr, o.why, o.err};
	FILE* f = streamon(o.fd);
	if (!f)
		return {nullptr, refusal::none, errno};
	setvbuf(f, buf, _IOFBF, sizeof buf);
	return {f, refusal::none, 0};
}

outfile openout(const char* name)
{
	return streamed(heldopen(name, [&] { return openheldout(name); }));
}

outfile openoutnotsame(const char* name, int in, const char* inname)
{
	return streamed(heldopen(name, [&] { return openheldoutnotsame(name, in, inname); }));
}
