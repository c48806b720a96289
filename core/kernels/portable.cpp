// The portable kernel, in plain C++ for every processor: vectors of eight slots
// that the compiler keeps in registers of its own choice, under the block partition
// of partition-inl.h. Every kernel is built this way, one file each: its vector
// primitives (the list at the head of partition-inl.h), then that body included
// inside its own namespace, then its code for the list (kernels.cpp).

#include "../blocks.h"
#include "../kernels.h"

#include <cassert>
#include <cstdint>
#include <cstring>

namespace portable {

const int32_t lanes = 8;
const bool ownmasks = false;

struct vec {
	int32_t v[lanes];
};

static inline vec load(const int32_t* s)
{
	vec x;
	memcpy(x.v, s, sizeof x.v);
	return x;
}

static inline vec splat(int32_t p)
{
	vec x;
	for (int32_t i = 0; i < lanes; i++)
		x.v[i] = p;
	return x;
}

static inline unsigned passmask(vec v, vec pv, scan sc)
{
	unsigned m = 0;
	for (int32_t i = 0; i < lanes; i++)
		m |= unsigned(sc == leftscan ? v.v[i] < pv.v[i] : v.v[i] > pv.v[i]) << i;
	return m;
}

// Whether the scan sc passes every value of the len slots from s on, a multiple of
// lanes: all below p for the left scan, all above it for the right. One chain of
// and-ed compares a lane, which the optimiser keeps in vector registers, the lanes
// and-ed into one at the end: faster than one reduction over all the slots left
// to the optimiser to split (doc/tuning.md).
template <scan sc>
static inline bool allpass(const int32_t* s, int32_t len, int32_t p)
{
	int32_t a[lanes];
	for (int32_t i = 0; i < lanes; i++)
		a[i] = -1;
	for (int32_t k = 0; k < len; k += lanes)
		for (int32_t i = 0; i < lanes; i++)
			a[i] &= -int32_t(sc == leftscan ? s[k + i] < p : s[k + i] > p);
	int32_t all = a[0];
	for (int32_t i = 1; i < lanes; i++)
		all &= a[i];
	return all != 0;
}

// No slot stops a scan exactly when it passes every value.
static bool nostop(const int32_t* s, int32_t len, int32_t p, scan sc)
{
	assert(len % 32 == 0);
	return sc == leftscan ? allpass<leftscan>(s, len, p) : allpass<rightscan>(s, len, p);
}

#include "../partition-inl.h"

}  // namespace portable

// What the kernel's line of the list (kernels.cpp) points at.
extern const kernelcode portablecode = {portable::blockpartition, nullptr, portable::ascending};
