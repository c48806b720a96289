// The messages of the opens' refusals and failed looks, for the mains: each
// written once, for the file name that main hands over.

#include "files.h"

#include "fail/fail.h"

void checkheld(const opened& o, const char* name)
{
	if (o.why == refusal::heldbyother)
		failx("%s is in use by another run", name);
	if (o.why == refusal::heldbyprogram)
		failx("%s is in use by another program", name);
	if (o.why == refusal::unexamined)
		failc(o.err, "cannot examine %s", name);
	if (o.why == refusal::unlockable)
		failc(o.err, "cannot lock %s", name);
}

FILE* created(const outfile& out, const char* name)
{
	checkheld({-1, out.why, out.err}, name);
	if (out.why == refusal::sameasstdin)
		failx("%s is the same file as standard input", name);
	if (out.why == refusal::stdinunknown)
		failc(out.err, "cannot compare %s with standard input", name);
	if (!out.f)
		failc(out.err, "cannot create %s", name);
	return out.f;
}

FILE* creatednotsame(const outfile& out, const char* name, const char* inname)
{
	if (out.why == refusal::sameasin)
		failx("%s is the same file as %s", name, inname);
	if (out.why == refusal::inunknown)
		failc(out.err, "cannot compare %s with %s", name, inname);
	return created(out, name);
}
