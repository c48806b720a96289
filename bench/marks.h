// The marks of one run of orderdisk_phases or numgen_phases, which bench/marks.cpp
// keeps and reports at exit, and the wrappers of bench/diskmarks.cpp and
// bench/genmarks.cpp set. Times in ns of CLOCK_MONOTONIC: the clock as each phase
// ended, or the time spent inside a call, summed; 0 where a program has no such
// phase.
#pragma once

#include <cstdint>
#include <ctime>

struct marks {
	uint64_t main, opened, counted, loaded, sorted, formatted, closed;  // ends
	uint64_t read, write, draw;                                         // sums
};
extern marks m;

inline uint64_t now()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

// A call's own time, added to its sum.
struct inside {
	uint64_t* sum;
	uint64_t t0 = now();
	explicit inside(uint64_t* s) : sum(s) {}
	~inside() { *sum += now() - t0; }
};
