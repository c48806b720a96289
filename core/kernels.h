// The partition kernels of the sort core, for the tests and benchmarks that run each
// one directly. The programs never see this header: they call partition and
// quicksort, which run the kernel chosen for the processor.
#pragma once

#include <cstdint>

// The same contract as partition, and the same table and split point as the plain
// loop, by SSE2 (every x86-64 processor) or AVX2. partition_avx2 needs a processor
// with AVX2.
int32_t partition_sse2(int32_t l, int32_t r);
int32_t partition_avx2(int32_t l, int32_t r);

// Whether the processor, and the system, run AVX2 code.
bool hasavx2();

// The kernel that partition and quicksort run. It starts as a stub that sets it
// to the one the processor suits on the first call; the tests set it themselves.
extern int32_t (*kernel)(int32_t l, int32_t r);
