// Memory: the pages of a table and a buffer mapped ahead of their first writes.
// memposix.cpp holds the POSIX form, memwin.cpp the Windows one.
#pragma once

#include <cstddef>

// Asks the system to map the alen bytes from a and the blen bytes from b now,
// writable, so that their first writes take no page fault each; in one call where
// the two lie close together, covering what lies between. Linux has the call since
// 5.14 (MADV_POPULATE_WRITE); elsewhere, or where the system refuses it, nothing is
// done: it only saves time.
void prefault(void* a, size_t alen, void* b, size_t blen);
