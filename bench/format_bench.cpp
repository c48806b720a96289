// The writer's forms of line making side by side, on batches of writebatch values:
// the one the programs choose for this processor, and each form of the list (the
// group forms and the portable one, which other processors run). Two kinds of
// values: rand()'s, as numgen writes them, most of 9 or 10 digits; and values of
// lengths from 1 to 10 digits at random, every other one negative.
//
// run.sh runs them with repetitions interleaved at random, so that a burst of
// other jobs on the machine falls on all of them alike, and quotes the medians.

#include "numtext/lines.h"
#include "numtext/numtext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<int32_t> randvalues()
{
	srand(1);
	std::vector<int32_t> v(writebatch);
	for (int32_t& x : v)
		x = rand();
	return v;
}

// Values of 1 to 10 digits, each length as likely, every other one negative: the
// length of each line is a draw.
std::vector<int32_t> mixedvalues()
{
	std::mt19937 rng(25);
	std::vector<int32_t> v(writebatch);
	for (size_t j = 0; j < v.size(); j++) {
		int64_t low = 1;
		for (auto d = rng() % 10; d > 0; d--)
			low *= 10;
		int64_t span = std::min(9 * low, int64_t(INT32_MAX) - low + 1);
		int64_t x = low == 1 ? int64_t(rng() % 10) : low + int64_t(rng() % uint64_t(span));
		v[j] = int32_t(j % 2 ? -x : x);
	}
	return v;
}

struct values {
	const char* name;
	std::vector<int32_t> (*make)();
};

const values kinds[] = {{"rand", randvalues}, {"mixed", mixedvalues}};

std::vector<char> buf(textpad + size_t(writebatch) * linemax);

void run(benchmark::State& st, const values& kind, makelines f)
{
	std::vector<int32_t> v = kind.make();
	for (auto _ : st) {
		char* s = f(buf.data() + buf.size(), v.data(), writebatch);
		benchmark::DoNotOptimize(s);
		benchmark::ClobberMemory();
	}
	st.SetItemsProcessed(int64_t(st.iterations()) * writebatch);
}

// The form the programs choose: the writer's pointer, set by its first call.
char* chosen(char* end, const int32_t* v, int32_t k)
{
	return chosenlines(end, v, k);
}

int reg = [] {
	for (const values& kind : kinds) {
		benchmark::RegisterBenchmark((std::string("chosen/") + kind.name).c_str(),
		                             [&kind](benchmark::State& st) { run(st, kind, chosen); });
		for (size_t f = 0; f < nlineforms; f++) {
			if (!lineforms[f].runs())
				continue;
			makelines lines = lineforms[f].code;
			benchmark::RegisterBenchmark((std::string(lineforms[f].name) + "/" + kind.name).c_str(),
			                             [&kind, lines](benchmark::State& st) { run(st, kind, lines); });
		}
	}
	return 0;
}();

}  // namespace

BENCHMARK_MAIN();
