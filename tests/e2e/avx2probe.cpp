// Says whether the processor runs AVX2 code, as the sort core decides it; with an
// argument, runs the AVX2 kernel once, which on a processor without AVX2 must end
// in an illegal instruction. The qemu test uses it to show that the processor
// model it runs orderdisk on is one where the AVX2 kernel cannot run.

#include "core/kernels.h"

#include <cstdio>
#include <cstring>

const int32_t slots = 1000;
int32_t d[slots];

int main(int argc, char**)
{
	const kernel* avx2 = nullptr;
	for (size_t k = 0; k < nkernels; k++)
		if (strcmp(kernels[k].name, "avx2") == 0)
			avx2 = &kernels[k];
	if (!avx2) {
		puts("no avx2 kernel in the list");
		return 1;
	}
	if (argc > 1) {
		for (int32_t k = 1; k < slots; k++)
			d[k] = slots - k;
		printf("the AVX2 kernel split at %d\n", int(avx2->partition(1, slots - 1)));
		return 0;
	}
	puts(avx2->runs() ? "avx2" : "no avx2");
	return 0;
}
