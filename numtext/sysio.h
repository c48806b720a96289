// The few calls whose form differs between the C libraries of POSIX systems and of
// Windows, each behind one function.
#pragma once

#include <cstddef>
#include <cstdio>

// Up to len bytes from descriptor fd: the count, 0 at the end, or -1 with errno.
long sysread(int fd, void* buf, size_t len);

// Puts the offset of the seekable file under input stream f back to the first
// character the stream has not handed out; a pipe or terminal is left as it is.
void syncin(FILE* f);
