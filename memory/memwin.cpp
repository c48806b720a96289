// The memory module on Windows, which has no call that maps pages writable ahead
// of their first writes: nothing is done.
#include "memory.h"

void prefault(void*, size_t, void*, size_t) {}
