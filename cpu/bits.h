// The bit scans that the vector code of the sort core and of the parse shares.
#pragma once

#include <cstdint>

// The position of the lowest set bit of m, which is not 0: 0 to 63.
inline unsigned lowestbit(uint64_t m)
{
	return unsigned(__builtin_ctzll(m));
}
