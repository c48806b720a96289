// What the processor runs, for the lists of forms that the sort core and the
// writer choose from at their first call: the AVX2 target region and the test
// that the processor, and the system, run its code. Header only, so that both
// libraries take it without linking each other.
#pragma once

#if defined(__x86_64__)
// The target region of AVX2 code: every function between AVX2_BEGIN and AVX2_END
// is compiled for processors with AVX2, in GCC's form or in clang's.
#if defined(__clang__)
#define AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define AVX2_END _Pragma("clang attribute pop")
#else
#define AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define AVX2_END _Pragma("GCC pop_options")
#endif

// Whether the processor, and the system, run AVX2 code. Called once a run, by the
// first call of what chooses a form: no static object and no guard.
inline bool hasavx2()
{
	__builtin_cpu_init();
	return __builtin_cpu_supports("avx2");
}
#endif

// The test of a form that every processor of its kind runs.
inline bool everywhere() { return true; }
