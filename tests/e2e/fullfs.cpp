// fullfs STORE MOUNT [OPTION...] [LINK TARGET...]: a FUSE file system for the end-to-end tests
// that shows the folder STORE at MOUNT and, like a network share or a quota that a
// cache hides, takes every write but reports a full disk only when the file is
// closed: a file written through it that has grown beyond 100 bytes is cut to its
// first 100 at each close (FUSE's flush), which fails with ENOSPC. Smaller files,
// and files only read, pass as on any file system, as do the symbolic links, hard
// links and folders of STORE, and those made through it. With LINK, the top of MOUNT also
// holds a symbolic link of that name that leads to each TARGET in turn, the next at
// each read of it, as if another program renamed links over it between any two
// steps of a run; each read is logged on standard output as "readlink TARGET". The
// options, before LINK:
//   --ino              st_ino the inode numbers of STORE's files, as a pass-through
//                      view of a folder shows them (bindfs)
//   --fold             names looked up without regard to case, as a case-folding
//                      file system takes them: a name of the mount leads to the file
//                      of STORE whose name differs from it in case alone, where no
//                      file has the name itself; implies --ino, as one file has one
//                      inode whatever name it is reached by, and one lock: a lock
//                      is taken on the file of STORE itself
//   --hold=NAME,AFTER,FIFO
//                      the first look-up of the path NAME (such as /b) that comes
//                      after a look-up of the path AFTER waits, logged as "held
//                      NAME", until a writer opens FIFO: a run stopped at a known
//                      step while the test changes STORE, which it may do directly
//                      meanwhile (the file system serves nothing while it waits);
//                      a relative FIFO is taken from the folder that holds STORE
// It
// runs in the foreground, one request at a time, until MOUNT is unmounted or it gets
// SIGTERM (the test's end, or the test's death); auto_unmount unmounts it even if
// it is killed. A file removed while it is open goes at once (hard_remove), as on a
// file system of the kernel's, rather than hidden under another name until it is
// closed.

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// What the share keeps of a file written through it.
constexpr off_t kept = 100;

int store = -1;  // the folder shown

// The link that changes at each read, and where it leads in turn.
std::string flipping;
std::vector<std::string> targets;
size_t reads = 0;

bool islink(const char* path) { return !flipping.empty() && flipping == path + 1; }

bool folding = false;
bool ino = false;

// The look-up held, the one that must come first, the FIFO that releases it, and
// whether each has come.
std::string holdname, holdafter, holdfifo;
bool afterseen = false, heldonce = false;

void hold(const char* path)
{
	if (holdname.empty() || heldonce)
		return;
	if (afterseen && holdname == path) {
		heldonce = true;
		printf("held %s\n", path);
		fflush(stdout);
		int fd = holdfifo[0] == '/' ? open(holdfifo.c_str(), O_RDONLY) : openat(store, ("../" + holdfifo).c_str(), O_RDONLY);
		if (fd >= 0)
			close(fd);
	}
	if (holdafter == path)
		afterseen = true;
}

// The name in folder at that differs from name in case alone, where name itself is
// absent; else name.
std::string folded(int at, const std::string& name)
{
	struct stat st;
	if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
		return name;
	int fd = openat(at, ".", O_RDONLY | O_DIRECTORY);
	DIR* d = fd < 0 ? nullptr : fdopendir(fd);
	std::string found = name;
	while (d)
		if (dirent* e = readdir(d)) {
			if (strcasecmp(e->d_name, name.c_str()) == 0) {
				found = e->d_name;
				break;
			}
		} else
			break;
	if (d)
		closedir(d);
	return found;
}

// The name under STORE of a path of the mount: "/" is the folder itself. Where
// names are folded, each is taken as folded finds it in its folder.
std::string under(const char* path)
{
	if (!path[1])
		return ".";
	if (!folding)
		return path + 1;
	std::string out;
	const char* at = path + 1;
	while (*at) {
		const char* end = strchr(at, '/');
		std::string name = end ? std::string(at, end) : std::string(at);
		int dir = out.empty() ? dup(store) : openat(store, out.c_str(), O_RDONLY | O_DIRECTORY);
		std::string f = dir < 0 ? name : folded(dir, name);
		if (dir >= 0)
			close(dir);
		out += (out.empty() ? "" : "/") + f;
		if (!end)
			break;
		at = end + 1;
	}
	return out;
}

// An open file: its descriptor in STORE, and whether anything was written through it.
struct handle {
	int fd;
	bool written;
};

handle* of(fuse_file_info* fi) { return reinterpret_cast<handle*>(fi->fh); }

int opened(int fd, fuse_file_info* fi)
{
	if (fd < 0)
		return -errno;
	fi->fh = reinterpret_cast<uint64_t>(new handle{fd, false});
	// Every read and write reaches the file system, none stays in the kernel's cache.
	fi->direct_io = 1;
	return 0;
}

void* oninit(fuse_conn_info*, fuse_config* cfg)
{
	cfg->attr_timeout = 0;
	cfg->entry_timeout = 0;
	cfg->negative_timeout = 0;
	cfg->use_ino = ino;
	cfg->hard_remove = 1;
	return nullptr;
}

int ongetattr(const char* path, struct stat* st, fuse_file_info* fi)
{
	if (!fi)
		hold(path);
	if (!fi && islink(path)) {
		*st = {};
		st->st_mode = S_IFLNK | 0777;
		st->st_nlink = 1;
		st->st_uid = getuid();
		st->st_gid = getgid();
		st->st_size = off_t(targets[reads % targets.size()].size());
		return 0;
	}
	int r = fi ? fstat(of(fi)->fd, st) : fstatat(store, under(path).c_str(), st, AT_SYMLINK_NOFOLLOW);
	return r == 0 ? 0 : -errno;
}

int onreaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
	int fd = openat(store, under(path).c_str(), O_RDONLY | O_DIRECTORY);
	DIR* d = fd < 0 ? nullptr : fdopendir(fd);
	if (!d)
		return -errno;
	while (dirent* e = readdir(d))
		fill(buf, e->d_name, nullptr, 0, fuse_fill_dir_flags(0));
	closedir(d);
	if (!flipping.empty() && strcmp(path, "/") == 0)
		fill(buf, flipping.c_str(), nullptr, 0, fuse_fill_dir_flags(0));
	return 0;
}

int onreadlink(const char* path, char* buf, size_t size)
{
	if (!islink(path)) {
		ssize_t k = readlinkat(store, under(path).c_str(), buf, size - 1);
		if (k < 0)
			return -errno;
		buf[k] = '\0';
		return 0;
	}
	const std::string& to = targets[reads++ % targets.size()];
	printf("readlink %s\n", to.c_str());
	fflush(stdout);
	snprintf(buf, size, "%s", to.c_str());
	return 0;
}

int onopen(const char* path, fuse_file_info* fi) { return opened(openat(store, under(path).c_str(), fi->flags), fi); }

int oncreate(const char* path, mode_t mode, fuse_file_info* fi)
{
	return opened(openat(store, under(path).c_str(), fi->flags | O_CREAT, mode), fi);
}

int onread(const char*, char* buf, size_t size, off_t at, fuse_file_info* fi)
{
	ssize_t k = pread(of(fi)->fd, buf, size, at);
	return k < 0 ? -errno : int(k);
}

int onwrite(const char*, const char* buf, size_t size, off_t at, fuse_file_info* fi)
{
	of(fi)->written = true;
	ssize_t k = pwrite(of(fi)->fd, buf, size, at);
	return k < 0 ? -errno : int(k);
}

int ontruncate(const char* path, off_t size, fuse_file_info* fi)
{
	int r;
	if (fi) {
		r = ftruncate(of(fi)->fd, size);
	} else {
		int fd = openat(store, under(path).c_str(), O_WRONLY);
		r = fd < 0 ? -1 : ftruncate(fd, size);
		if (fd >= 0)
			close(fd);
	}
	return r == 0 ? 0 : -errno;
}

int onflush(const char*, fuse_file_info* fi)
{
	struct stat st;
	handle* h = of(fi);
	if (!h->written || fstat(h->fd, &st) != 0 || st.st_size <= kept)
		return 0;
	if (ftruncate(h->fd, kept) != 0)
		return -errno;
	return -ENOSPC;
}

int onrelease(const char*, fuse_file_info* fi)
{
	close(of(fi)->fd);
	delete of(fi);
	return 0;
}

// With --fold, a lock is taken on the file of STORE itself, so that one file holds
// one lock whatever name it was opened by (the kernel's own locks belong to each
// name of the mount, which this file system shows as a file of its own). Only the
// non-blocking locks of the programs come here: one that waited would stop the
// whole file system.
int onflock(const char*, fuse_file_info* fi, int op) { return flock(of(fi)->fd, op) == 0 ? 0 : -errno; }

int onunlink(const char* path) { return unlinkat(store, under(path).c_str(), 0) == 0 ? 0 : -errno; }

int onutimens(const char* path, const timespec tv[2], fuse_file_info*)
{
	return utimensat(store, under(path).c_str(), tv, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int onchmod(const char* path, mode_t mode, fuse_file_info*)
{
	return fchmodat(store, under(path).c_str(), mode, 0) == 0 ? 0 : -errno;
}

int onsymlink(const char* to, const char* path)
{
	return symlinkat(to, store, under(path).c_str()) == 0 ? 0 : -errno;
}

int onlink(const char* from, const char* path)
{
	return linkat(store, under(from).c_str(), store, under(path).c_str(), 0) == 0 ? 0 : -errno;
}

int onmkdir(const char* path, mode_t mode) { return mkdirat(store, under(path).c_str(), mode) == 0 ? 0 : -errno; }

}  // namespace

int main(int argc, char** argv)
{
	int k = 3;
	for (; k < argc && strncmp(argv[k], "--", 2) == 0; k++) {
		std::string a = argv[k];
		if (a == "--ino") {
			ino = true;
		} else if (a == "--fold") {
			folding = ino = true;
		} else if (a.rfind("--hold=", 0) == 0) {
			size_t c1 = a.find(','), c2 = a.find(',', c1 + 1);
			if (c1 == std::string::npos || c2 == std::string::npos)
				argc = 0;
			else {
				holdname = a.substr(7, c1 - 7);
				holdafter = a.substr(c1 + 1, c2 - c1 - 1);
				holdfifo = a.substr(c2 + 1);
			}
		} else {
			argc = 0;
		}
	}
	if (argc < 3 || argc - k == 1) {
		fprintf(stderr, "usage: fullfs STORE MOUNT [--ino] [--fold] [--hold=NAME,AFTER,FIFO] [LINK TARGET...]\n");
		return 2;
	}
	if (argc > k) {
		flipping = argv[k];
		targets.assign(argv + k + 1, argv + argc);
	}
	store = open(argv[1], O_RDONLY | O_DIRECTORY);
	if (store < 0) {
		fprintf(stderr, "fullfs: %s: %s\n", argv[1], strerror(errno));
		return 1;
	}
	fuse_operations ops{};
	ops.init = oninit;
	ops.getattr = ongetattr;
	ops.readdir = onreaddir;
	ops.readlink = onreadlink;
	ops.open = onopen;
	ops.create = oncreate;
	ops.read = onread;
	ops.write = onwrite;
	ops.truncate = ontruncate;
	ops.flush = onflush;
	ops.release = onrelease;
	ops.unlink = onunlink;
	if (folding)
		ops.flock = onflock;
	ops.utimens = onutimens;
	ops.chmod = onchmod;
	ops.symlink = onsymlink;
	ops.link = onlink;
	ops.mkdir = onmkdir;
	std::string self = argv[0];
	std::string mount = argv[2];
	char fg[] = "-f", single[] = "-s", o[] = "-o", opts[] = "auto_unmount";
	char* args[] = {self.data(), fg, single, o, opts, mount.data(), nullptr};
	return fuse_main(6, args, &ops, nullptr);
}
