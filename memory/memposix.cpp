// The memory module on Linux and the other POSIX systems.
#include "memory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#if defined(MADV_POPULATE_WRITE)
static void populate(uintptr_t from, uintptr_t to)
{
	if (from < to)
		madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

// Ranges at most this far apart are mapped in one call, the pages between them too.
const uintptr_t closegap = 64 * 1024;

void prefault(void* a, size_t alen, void* b, size_t blen)
{
	uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
	uintptr_t a0 = uintptr_t(a) & ~(page - 1), a1 = uintptr_t(a) + alen;
	uintptr_t b0 = uintptr_t(b) & ~(page - 1), b1 = uintptr_t(b) + blen;
	if (a1 + closegap < b0 || b1 + closegap < a0) {
		populate(a0, a1);
		populate(b0, b1);
	} else
		populate(a0 < b0 ? a0 : b0, a1 > b1 ? a1 : b1);
}
#else
void prefault(void*, size_t, void*, size_t)
{
}
#endif
