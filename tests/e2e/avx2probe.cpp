// Says whether the processor runs a kernel's code, as the sort core decides it: the
// AVX2 kernel's, or that of the kernel named by the last argument; with the
// argument run, runs that kernel once, which on a processor without its
// instructions must end in an illegal instruction. The qemu tests use it to show
// that the processor model they run the programs on is one where the kernels they
// leave out cannot run, and the one they test can.

#include "core/kernels.h"

#include <cstdio>
#include <cstring>

const int32_t slots = 1000;
int32_t d[slots];

int main(int argc, char** argv)
{
	bool run = argc > 1 && strcmp(argv[1], "run") == 0;
	const char* name = argc > (run ? 2 : 1) ? argv[argc - 1] : "avx2";
	const kernel* kern = nullptr;
	for (size_t k = 0; k < nkernels; k++)
		if (strcmp(kernels[k].name, name) == 0)
			kern = &kernels[k];
	if (!kern) {
		printf("no %s kernel in the list\n", name);
		return 1;
	}
	if (run) {
		for (int32_t k = 1; k < slots; k++)
			d[k] = slots - k;
		printf("the %s kernel split at %d\n", name, int(kern->code->partition(1, slots - 1)));
		return 0;
	}
	printf("%s%s\n", kern->runs() ? "" : "no ", name);
	return 0;
}
