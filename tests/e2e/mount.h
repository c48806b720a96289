// A fixture whose folder holds a fullfs (fullfs.cpp) of its own, mounted for each
// test and unmounted however the test ends; the test is skipped, with the reason,
// where no FUSE file system can be mounted.
#pragma once

#include "harness.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

class FullFs : public Sandbox {
protected:
	// The folder that fullfs shows, and where it shows it.
	fs::path store() { return dir / "store"; }
	fs::path mnt() { return dir / "mnt"; }

	// What fullfs is given after its two folders (see fullfs.cpp); set before SetUp.
	std::vector<std::string> fsargs;

	// What fullfs wrote to its standard output and error.
	std::string fslog() { return slurp(dir / "fullfs.log"); }

	void SetUp() override;
	void TearDown() override;

	pid_t fuse = -1;
};

}  // namespace e2e
