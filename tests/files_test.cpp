// The files module's opens, called directly: what a failed open gives the program
// that reports it.

#include "files.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// A failed open gives no descriptor and the reason, which main reports.
TEST(OpenIn, RefusesADirectory)
{
	infile dir = openin("/");
	EXPECT_EQ(dir.fd, -1);
	EXPECT_EQ(dir.err, EISDIR);
	infile absent = openin("/nonexistent/rdata.txt");
	EXPECT_EQ(absent.fd, -1);
	EXPECT_EQ(absent.err, ENOENT);
}

}  // namespace
