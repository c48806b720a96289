// What the processor runs, for the lists of forms that the sort core and the
// writer choose from at their first call: the AVX2 target region, the test that
// the processor, and the system, run its code, and the choice of the first form of
// a list that runs. Header only, so that both libraries take it without linking
// each other.
//
// A list of forms is an array of entries best first, each with its name, its test
// runs() and the function it brings, the last one running everywhere:
//
//   const lineform lineforms[] = {
//       {"avx2", hasavx2, avx2::lines},  // in an AVX2_BEGIN ... AVX2_END region
//       {"sse2", everywhere, sse2::lines},
//       {"portable", everywhere, portablelines},
//   };
//
// and what calls the chosen function holds a pointer to it that starts as a stub:
// at the first call the stub sets the pointer to firstrun(list, count)'s function
// and passes the call on, so that nothing is set up before main and no guard is
// needed.
#pragma once

#include <cstddef>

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

// The first of the count entries (one or more) from list on whose runs() holds on
// this processor. The entries are best first and the last runs everywhere: it is
// taken without its test once the others' fail, so that no list is walked past its
// end. Each test is called once at most, in the list's order.
template <class Entry>
const Entry& firstrun(const Entry* list, size_t count)
{
	size_t k = 0;
	while (k + 1 < count && !list[k].runs())
		k++;
	return list[k];
}
