// The list of the sort core's partition kernels, best first, from which sort.cpp
// chooses: each kernel is a file of core/kernels/, named for it, that defines its
// code, NAMEcode, which is declared and listed here.

#include "kernels.h"

#include "cpu/cpu.h"

#if defined(__x86_64__)
extern const kernelcode avx512code, avx2code, sse2code;
#endif
extern const kernelcode portablecode;

const kernel kernels[] = {
#if defined(__x86_64__)
	{"avx512", hasavx512, &avx512code},
	{"avx2", hasavx2, &avx2code},
	{"sse2", everywhere, &sse2code},
#endif
	{"portable", everywhere, &portablecode},
};
const size_t nkernels = sizeof kernels / sizeof kernels[0];
