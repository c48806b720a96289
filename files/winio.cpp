// The calls of sysio.h on Windows: the C run time's descriptors, share modes and
// the Win32 calls that tell one file from another.
#include "sysio.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

// The C run time keeps descriptors 0 to 2 for the standard streams even where no
// usable handle stands behind them, so no file takes their place; but every read of
// a missing standard input would fail, and it reads as an empty one instead. The
// stream reads one byte at a time (the programs read only a few numbers from it),
// so that what it has taken ahead is at most the one character pushed back.
// Windows has no signals for a write beyond a size limit or to a pipe whose reader
// has gone: such a write fails, and is reported.
bool standins()
{
	HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdin)));
	if (h == INVALID_HANDLE_VALUE || h == nullptr || GetFileType(h) == FILE_TYPE_UNKNOWN)
		freopen("NUL", "r", stdin);
	setvbuf(stdin, nullptr, _IONBF, 0);
	return true;
}

// A share mode holds a file for the life of its handle: _SH_DENYWR lets others read
// it but no one write it, and an open that the share mode of another handle
// refuses, or whose own share mode refuses the access that another handle has,
// fails with ERROR_SHARING_VIOLATION. Every other failure keeps the C library's own
// errno, as its fopen gives.
static opened held(int fd)
{
	if (fd >= 0)
		return {fd, refusal::none, 0};
	if (_doserrno == ERROR_SHARING_VIOLATION)
		return {-1, refusal::heldbyother, 0};
	return {-1, refusal::none, errno};
}

// _O_TEXT: CR LF comes in as LF, and the file ends at a byte 0x1A, as it does for
// the C library's own "r" streams.
opened openheldin(const char* name) { return held(_sopen(name, _O_RDONLY | _O_TEXT, _SH_DENYWR)); }

// The error number for a failure of a look-up or a creation that the C library did
// not make, as the C library's own table gives it for the errors these calls meet:
// a creation on a full disk says "No space left on device", as a write there does.
// A chain of too many links gives EMLINK ("Too many links"): the C library has no
// text for ELOOP.
static int errnoof(DWORD e)
{
	switch (e) {
	case ERROR_ACCESS_DENIED:
	case ERROR_WRITE_PROTECT:
	case ERROR_SHARING_VIOLATION:
	case ERROR_LOCK_VIOLATION:
		return EACCES;
	case ERROR_FILE_NOT_FOUND:
	case ERROR_PATH_NOT_FOUND:
	case ERROR_INVALID_DRIVE:
	case ERROR_BAD_NETPATH:
	case ERROR_BAD_NET_NAME:
		return ENOENT;
	case ERROR_DISK_FULL:
	case ERROR_HANDLE_DISK_FULL:
		return ENOSPC;
	case ERROR_TOO_MANY_OPEN_FILES:
		return EMFILE;
	case ERROR_NOT_ENOUGH_MEMORY:
	case ERROR_OUTOFMEMORY:
		return ENOMEM;
	case ERROR_CANT_RESOLVE_FILENAME:
		return EMLINK;
	case ERROR_FILENAME_EXCED_RANGE:
		return ENAMETOOLONG;
	default:
		return EINVAL;
	}
}

// A file as GetFileInformationByHandleEx shows it (Windows 8 on): the volume and
// the file's 128-bit id, and its size and last write, which name one file whatever
// name and link it is reached by. Wine shows a standard input that it took from
// Unix with the volume 0, unknown: there the id stands with the size and the last
// write, which two files with the same id on two volumes would hardly share too.
struct fileid {
	FILE_ID_INFO id;
	FILE_BASIC_INFO basic;
	FILE_STANDARD_INFO standard;
};

static bool idof(HANDLE h, fileid* f)
{
	return GetFileInformationByHandleEx(h, FileIdInfo, &f->id, sizeof f->id) &&
	       GetFileInformationByHandleEx(h, FileBasicInfo, &f->basic, sizeof f->basic) &&
	       GetFileInformationByHandleEx(h, FileStandardInfo, &f->standard, sizeof f->standard);
}

static bool sameid(const fileid& a, const fileid& b)
{
	if (memcmp(&a.id.FileId, &b.id.FileId, sizeof a.id.FileId) != 0)
		return false;
	if (a.id.VolumeSerialNumber != 0 && b.id.VolumeSerialNumber != 0)
		return a.id.VolumeSerialNumber == b.id.VolumeSerialNumber;
	return a.basic.LastWriteTime.QuadPart == b.basic.LastWriteTime.QuadPart &&
	       a.standard.EndOfFile.QuadPart == b.standard.EndOfFile.QuadPart;
}

// The regular file on standard input, which emptying would take from this run
// before it reads it; a console, pipe or device is no such file. False where
// standard input is no file on a disk, or where it is one that cannot be looked at
// (*unknown, with errno set).
static bool stdinid(fileid* f, bool* unknown)
{
	HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(0));
	if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK)
		return false;
	*unknown = !idof(h, f);
	if (*unknown)
		errno = errnoof(GetLastError());
	return !*unknown;
}

static bool fdid(int fd, fileid* f) { return idof(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), f); }

// A name is opened for its attributes alone, which no share mode refuses, and with
// the flag that lets a folder be opened too.
static bool nameid(const char* name, fileid* f)
{
	HANDLE h = CreateFileA(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
	                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (h == INVALID_HANDLE_VALUE)
		return false;
	bool got = idof(h, f);
	CloseHandle(h);
	return got;
}

// Whether a failed nameid found nothing to look at: the name, or a folder on its
// way, absent.
static bool absent()
{
	DWORD e = GetLastError();
	return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
}

// Creates name where nothing stands, as a descriptor whose file can be removed
// again by its handle (drop); *made tells whether it was created. With apart, it
// creates name itself, and no file a link of that name leads to: a name that
// stands, a link whose file is absent among them, is left as it is (EEXIST). Else
// it follows links, as an open would, and opens a file that another program made
// meanwhile. Only the file made is opened for its removal: an open with DELETE
// keeps out others that do not share it.
static int createnew(const char* name, bool apart, bool* made)
{
	DWORD flags = FILE_ATTRIBUTE_NORMAL | (apart ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
	HANDLE h = CreateFileA(name, GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, apart ? CREATE_NEW : OPEN_ALWAYS,
	                       flags, nullptr);
	DWORD e = GetLastError();
	if (h == INVALID_HANDLE_VALUE) {
		_doserrno = e;
		errno = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? EEXIST : errnoof(e);
		return -1;
	}
	*made = e != ERROR_ALREADY_EXISTS;
	int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_TEXT);
	if (fd < 0)
		CloseHandle(h);
	return fd;
}

// Removes the file that createnew made on fd, by its handle rather than its name,
// which may lead elsewhere by now; it goes once fd is closed. The handle's share
// mode keeps every other run out of it until then.
static void drop(int fd)
{
	FILE_DISPOSITION_INFO gone = {TRUE};
	SetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), FileDispositionInfo, &gone,
	                           sizeof gone);
}

// The file this run reads, where one is: its id by the descriptor in, or by the
// name inname, and whether an output must be created apart from links, inname
// being absent. *known is false where there is no such file.
struct datafile {
	const char* name;
	bool known;
	fileid id;
	bool apart;
};

// Compared before the open, by name: the share mode that holds the file this run
// reads would refuse this run's own open of it for writing, so that a link to it
// that could be written, or not, is refused here. Then, once open and before it is
// emptied, by the file itself: with the file open on in, the file inname leads to
// now, looked up again, and standard input, so that whatever changed since the
// look by name is seen in the file actually open; a file this open created is
// removed again. Where inname is absent, a link name whose file is absent may lead
// to it, and an open would create it there; where such a link leads cannot be told
// here, so name is opened only where a file stands, and otherwise created as
// itself alone, never through a link, and a link that stands in its place is
// refused. Windows shows such a link itself, wine as no file at all; both keep an
// exclusive create from it. A look that fails refuses the file. Windows has no
// rule of its own for files that others made in a shared folder, as Linux's
// protected_regular is.
static opened openwrite(const char* name, const datafile* in)
{
	fileid s, o;
	bool stdunknown = false;
	bool instd = stdinid(&s, &stdunknown);
	if (stdunknown)
		return {-1, refusal::stdinunknown, errno};
	if (in && in->known && nameid(name, &o) && sameid(in->id, o))
		return {-1, refusal::sameasin, 0};
	if (instd && nameid(name, &o) && sameid(s, o))
		return {-1, refusal::sameasstdin, 0};
	bool made = false;
	int fd = _sopen(name, _O_WRONLY | _O_TEXT, _SH_DENYWR);
	if (fd < 0 && errno == ENOENT) {
		fd = createnew(name, in && in->apart, &made);
		if (fd < 0 && errno == EEXIST && in)
			return {-1, refusal::sameasin, 0};
	}
	if (fd < 0)
		return held(fd);
	fileid now;
	refusal why = refusal::none;
	int err = 0;
	if (!fdid(fd, &o)) {
		why = refusal::unexamined;
		err = errnoof(GetLastError());
	} else if (in && in->known && sameid(in->id, o)) {
		why = refusal::sameasin;
	} else if (in && nameid(in->name, &now)) {
		if (sameid(now, o))
			why = refusal::sameasin;
	} else if (in && !absent()) {
		why = refusal::inunknown;
		err = errnoof(GetLastError());
	}
	if (why == refusal::none && instd && sameid(s, o))
		why = refusal::sameasstdin;
	if (why != refusal::none) {
		if (made)
			drop(fd);
		_close(fd);
		return {-1, why, err};
	}
	if (_chsize(fd, 0) != 0) {
		err = errno;
		_close(fd);
		return {-1, refusal::none, err};
	}
	return {fd, refusal::none, 0};
}

opened openheldout(const char* name) { return openwrite(name, nullptr); }

opened openheldoutnotsame(const char* name, int in, const char* inname)
{
	datafile d = {inname, false, {}, false};
	if (in >= 0 && !(d.known = fdid(in, &d.id)))
		return {-1, refusal::inunknown, errnoof(GetLastError())};
	if (in < 0 && !(d.known = nameid(inname, &d.id))) {
		if (!absent())
			return {-1, refusal::inunknown, errnoof(GetLastError())};
		d.apart = true;
	}
	return openwrite(name, &d);
}

// The stream takes the text mode of the descriptor: LF goes out as CR LF.
FILE* streamon(int fd) { return _fdopen(fd, "w"); }

long readsome(int fd, void* buf, size_t len) { return _read(fd, buf, unsigned(len)); }

// The character pushed back after the last number is taken again and the file's
// offset moved back over it; the stream's own fflush and fseek leave it taken. A
// line end that came in as CR LF goes back as its LF alone.
// A console hands over a line at a time and keeps what the program has not read
// of it for whoever reads next, the command interpreter, which would run the rest
// of a typed line (the 9 of "2 5 7 9" to ordercon) as a command. A terminal on
// Linux hands the whole line to the program's buffer, which the exit drops; so the
// rest of the line is read here and dropped, and the lines after it stay. Once the
// input has ended (Ctrl-Z Enter) nothing more is read: the console keeps the rest
// of that line, its line end, which the command interpreter takes for an empty
// command, and a read could wait for a line still to be typed.
void syncin(FILE* f)
{
	DWORD mode;
	if (GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))), &mode)) {
		int c = feof(f) || ferror(f) ? EOF : getc(f);
		while (c != EOF && c != '\n')
			c = getc(f);
		return;
	}
	if (getc(f) != EOF)
		_lseeki64(_fileno(f), -1, SEEK_CUR);
}

// The mark is a named mutex in the namespace that every session shares, named
// after the file's full path with its letters in one case, as Windows compares
// names; its handle stays open until the run ends, however it ends. Two runs that
// reach one file by different paths (a link, another drive letter) take each
// other for another program. A mark that another user's run made may be closed
// to this one (ERROR_ACCESS_DENIED): it stands all the same.
holdmark markheld(const char* name)
{
	holdmark m = {"", nullptr};
	static char full[32768];
	DWORD k = GetFullPathNameA(name, sizeof full, full, nullptr);
	if (k == 0 || k >= sizeof full)
		return m;
	uint64_t h = 14695981039346656037u;
	for (DWORD i = 0; i < k; i++) {
		unsigned c = static_cast<unsigned char>(full[i]);
		h = (h ^ (c >= 'A' && c <= 'Z' ? c + 32 : c)) * 1099511628211u;
	}
	snprintf(m.id, sizeof m.id, "Global\\order-held-%016llx", static_cast<unsigned long long>(h));
	m.h = CreateMutexA(nullptr, FALSE, m.id);
	if (!m.h && GetLastError() != ERROR_ACCESS_DENIED)
		m.id[0] = '\0';
	return m;
}

// This run's own mark is closed first: what stands then is another run's.
refusal heldby(const holdmark& m)
{
	if (m.id[0] == '\0')
		return refusal::heldbyother;
	if (m.h)
		CloseHandle(m.h);
	HANDLE other = OpenMutexA(SYNCHRONIZE, FALSE, m.id);
	bool run = other || GetLastError() == ERROR_ACCESS_DENIED;
	if (other)
		CloseHandle(other);
	return run ? refusal::heldbyother : refusal::heldbyprogram;
}

void nap() { Sleep(10); }
