// What the processor runs, for the lists of forms that the sort core, the parse of
// the data file and the writer choose from at their first call: the AVX2 and
// AVX-512 target regions, the tests that the processor, and the system, run their
// code, a form of a list, and the choice of the first form of a list that runs.
// Header only, so that the libraries take it without linking each other.
//
// A form is one version of some code for one kind of processor: its name, its test
// runs() and the function it brings (the sort core calls its forms kernels). A list
// of forms is an array best first, the last one running everywhere:
//
//   const form<makelines> lineforms[] = {
//       {"avx2", hasavx2, avx2::lines},  // in an AVX2_BEGIN ... AVX2_END region
//       {"sse2", everywhere, sse2::lines},
//       {"portable", everywhere, portablelines},
//   };
//
// and what calls the chosen function holds a pointer to it that starts as a stub:
// at the first call the stub sets the pointer to firstthatruns(list, count)'s
// function and passes the call on, so that nothing is set up before main and no
// guard is needed.
#pragma once

#include <cstddef>

#if defined(__x86_64__)
#include <cpuid.h>

#include <cstdint>

// The target regions of AVX2 and of AVX-512 code: every function between
// AVX2_BEGIN and AVX2_END is compiled for processors with AVX2, and between
// AVX512_BEGIN and AVX512_END for those with what hasavx512 tests, in GCC's form
// or in clang's.
#if defined(__clang__)
#define AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define AVX2_END _Pragma("clang attribute pop")
#define AVX512_BEGIN \
	_Pragma("clang attribute push(__attribute__((target(\"avx2,avx512f,avx512bw,avx512vl,avx512dq,bmi,bmi2,popcnt\"))), apply_to = function)")
#define AVX512_END _Pragma("clang attribute pop")
#else
#define AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define AVX2_END _Pragma("GCC pop_options")
#define AVX512_BEGIN \
	_Pragma("GCC push_options") _Pragma("GCC target(\"avx2,avx512f,avx512bw,avx512vl,avx512dq,bmi,bmi2,popcnt\")")
#define AVX512_END _Pragma("GCC pop_options")
#endif

// The processor's answers that the tests below read: cpuid's leaves 1 and 7, and
// the register XCR0, which says which register states the system saves at a switch
// of threads, read by xgetbv only where cpuid says the system has enabled it
// (OSXSAVE). Read directly, each test a few instructions: the compilers' own test
// scans every feature there is at the first call.
struct cpuwords {
	uint32_t ecx1;  // leaf 1, ECX
	uint32_t ebx7;  // leaf 7, subleaf 0, EBX
	uint64_t xcr0;  // 0 where the system has not enabled xgetbv
};

inline cpuwords readcpu()
{
	cpuwords w = {0, 0, 0};
	unsigned a, b, c, dx;
	if (!__get_cpuid_count(1, 0, &a, &b, &c, &dx))
		return w;
	w.ecx1 = c;
	if (__get_cpuid_count(7, 0, &a, &b, &c, &dx))
		w.ebx7 = b;
	if (w.ecx1 >> 27 & 1) {  // OSXSAVE
		uint32_t lo, hi;
		__asm__ volatile("xgetbv"
		                 : "=a"(lo), "=d"(hi)
		                 : "c"(0));
		w.xcr0 = uint64_t(hi) << 32 | lo;
	}
	return w;
}

// Whether every bit of want is set in have.
inline bool all(uint64_t have, uint64_t want) { return (have & want) == want; }

// Whether the processor, and the system, run AVX2 code: AVX (leaf 1, ECX bit 28)
// and AVX2 (leaf 7, EBX bit 5), with the SSE and AVX register states saved (XCR0
// bits 1 and 2). Called once a run, by the first call of what chooses a form: no
// static object and no guard.
inline bool hasavx2()
{
	cpuwords w = readcpu();
	return all(w.ecx1, 1u << 28) && all(w.ebx7, 1u << 5) && all(w.xcr0, 0x6);
}

// Whether the processor, and the system, run the code of the AVX-512 region:
// AVX-512 F, DQ, BW and VL (leaf 7, EBX bits 16, 17, 30, 31), with AVX2 (bit 5),
// BMI1 and BMI2 (bits 3, 8) and POPCNT (leaf 1, ECX bit 23), which that code uses
// too, and the SSE, AVX, opmask and both halves of the ZMM register states saved
// (XCR0 bits 1, 2, 5, 6 and 7).
inline bool hasavx512()
{
	cpuwords w = readcpu();
	const uint32_t leaf7 = 1u << 3 | 1u << 5 | 1u << 8 | 1u << 16 | 1u << 17 | 1u << 30 | 1u << 31;
	return all(w.ecx1, 1u << 23 | 1u << 27 | 1u << 28) && all(w.ebx7, leaf7) && all(w.xcr0, 0xe6);
}
#endif

// The test of a form that every processor of its kind runs.
inline bool everywhere() { return true; }

// A form of the code of type Code (a function pointer, or a pointer to a table of
// them) for one kind of processor.
template <class Code>
struct form {
	const char* name;
	bool (*runs)();  // whether this processor, and the system, run its instructions
	Code code;
};

// The first of the count forms (one or more) from list on whose runs() holds on
// this processor. The forms are best first and the last runs everywhere: it is
// taken without its test once the others' fail, so that no list is walked past its
// end. Each test is called once at most, in the list's order.
template <class Form>
const Form& firstthatruns(const Form* list, size_t count)
{
	size_t k = 0;
	while (k + 1 < count && !list[k].runs())
		k++;
	return list[k];
}
