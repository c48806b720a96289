// What an open of the data file or the result file gives: the descriptor, or why
// there is none, a refusal of the file or a look at it that failed, kept apart
// from the error number of the open itself. The files module's face (files.h)
// and its calls to the system (sysio.h) both speak it.
#pragma once

// Why an open gives no descriptor for a file that it could otherwise have opened.
enum class refusal {
	none,
	heldbyother,    // another run holds the file
	heldbyprogram,  // on Windows, a program other than a run of these (an editor,
	                // Excel) holds it open with a share mode that keeps others out
	sameasin,       // the file to be written is the one this run reads
	sameasstdin,    // the file to be written is the one on standard input
	// A look that failed, with its error number: what the file is, and so whether
	// it may be emptied or held, cannot be told.
	inunknown,     // the file this run reads stands as a name but cannot be looked
	               // up: the file to be written cannot be shown to be another
	stdinunknown,  // standard input cannot be looked at, nor so be told apart
	unexamined,    // the file open cannot be looked at
	unlockable,    // the hold on the file failed otherwise than by another's hold
};

// The descriptor fd of the file, or -1 and why: a refusal, with err the error
// number of the look where the refusal is one of the failed looks, or else err the
// error number of the open.
struct opened {
	int fd;
	refusal why;
	int err;
};
