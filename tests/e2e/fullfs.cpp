// fullfs STORE MOUNT [LINK TARGET...]: a FUSE file system for the end-to-end tests
// that shows the folder STORE at MOUNT and, like a network share or a quota that a
// cache hides, takes every write but reports a full disk only when the file is
// closed: a file written through it that has grown beyond 100 bytes is cut to its
// first 100 at each close (FUSE's flush), which fails with ENOSPC. Smaller files,
// and files only read, pass as on any file system. With LINK, the top of MOUNT also
// holds a symbolic link of that name that leads to each TARGET in turn, the next at
// each read of it, as if another program renamed links over it between any two
// steps of a run; each read is logged on standard output as "readlink TARGET". It
// runs in the foreground, one request at a time, until MOUNT is unmounted or it gets
// SIGTERM (the test's end, or the test's death); auto_unmount unmounts it even if
// it is killed.

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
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

// The name under STORE of a path of the mount: "/" is the folder itself.
const char* under(const char* path) { return path[1] ? path + 1 : "."; }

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
	return nullptr;
}

int ongetattr(const char* path, struct stat* st, fuse_file_info* fi)
{
	if (!fi && islink(path)) {
		*st = {};
		st->st_mode = S_IFLNK | 0777;
		st->st_nlink = 1;
		st->st_uid = getuid();
		st->st_gid = getgid();
		st->st_size = off_t(targets[reads % targets.size()].size());
		return 0;
	}
	int r = fi ? fstat(of(fi)->fd, st) : fstatat(store, under(path), st, AT_SYMLINK_NOFOLLOW);
	return r == 0 ? 0 : -errno;
}

int onreaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
	int fd = openat(store, under(path), O_RDONLY | O_DIRECTORY);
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
	if (!islink(path))
		return -EINVAL;
	const std::string& to = targets[reads++ % targets.size()];
	printf("readlink %s\n", to.c_str());
	fflush(stdout);
	snprintf(buf, size, "%s", to.c_str());
	return 0;
}

int onopen(const char* path, fuse_file_info* fi) { return opened(openat(store, under(path), fi->flags), fi); }

int oncreate(const char* path, mode_t mode, fuse_file_info* fi)
{
	return opened(openat(store, under(path), fi->flags | O_CREAT, mode), fi);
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
		int fd = openat(store, under(path), O_WRONLY);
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

int onunlink(const char* path) { return unlinkat(store, under(path), 0) == 0 ? 0 : -errno; }

int onutimens(const char* path, const timespec tv[2], fuse_file_info*)
{
	return utimensat(store, under(path), tv, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int onchmod(const char* path, mode_t mode, fuse_file_info*)
{
	return fchmodat(store, under(path), mode, 0) == 0 ? 0 : -errno;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc < 3 || argc == 4) {
		fprintf(stderr, "usage: fullfs STORE MOUNT [LINK TARGET...]\n");
		return 2;
	}
	if (argc > 4) {
		flipping = argv[3];
		targets.assign(argv + 4, argv + argc);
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
	ops.utimens = onutimens;
	ops.chmod = onchmod;
	std::string self = argv[0];
	std::string mount = argv[2];
	char fg[] = "-f", single[] = "-s", o[] = "-o", opts[] = "auto_unmount";
	char* args[] = {self.data(), fg, single, o, opts, mount.data(), nullptr};
	return fuse_main(6, args, &ops, nullptr);
}
