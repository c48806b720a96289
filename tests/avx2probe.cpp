// Says whether the processor runs AVX2 code, as the sort core decides it; with an
// argument, runs the AVX2 kernel once, which on a processor without AVX2 must end
// in an illegal instruction. The qemu test uses it to show that the processor
// model it runs orderdisk on is one where the AVX2 kernel cannot run.

#include "kernels.h"

#include <cstdio>

const int32_t slots = 1000;
int32_t d[slots];

int main(int argc, char**)
{
	if (argc > 1) {
		for (int32_t k = 1; k < slots; k++)
			d[k] = slots - k;
		printf("the AVX2 kernel split at %d\n", int(partition_avx2(1, slots - 1)));
		return 0;
	}
	puts(hasavx2() ? "avx2" : "no avx2");
	return 0;
}
