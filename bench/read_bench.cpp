// Each of the data file's parses (the list in parse.h) on the text numgen writes
// for 131071 values (and on the same values with signs and runs of blanks, which
// take the general window): the vector parse as the programs run it, its portable
// form, which processors other than x86-64 run, and the plain rules. Each
// iteration reads a whole file from the start through the system's read, as
// orderdisk does, the next of files of values drawn apart, so that the branch
// predictor learns none; the files stay in the page cache.

#include "numtext/numtext.h"
#include "numtext/parse.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int32_t count = 131071;

// numgen's text: values from 0 to 2^31 - 1, one per line.
std::string numgentext(uint32_t seed)
{
	std::mt19937 rng(seed);
	std::string s;
	for (int32_t k = 0; k < count; k++)
		s += std::to_string(rng() >> 1) + "\n";
	return s;
}

// The same values, every other one negative, with one or two blanks before each.
std::string signedtext(uint32_t seed)
{
	std::mt19937 rng(seed);
	std::string s;
	for (int32_t k = 0; k < count; k++) {
		s += k % 3 ? " " : "  ";
		s += (k % 2 ? "-" : "") + std::to_string(rng() >> 1) + "\n";
	}
	return s;
}

struct text {
	const char* name;
	std::string (*make)(uint32_t seed);
};

// How many files each benchmark cycles through.
const uint32_t files = 8;

const text texts[] = {{"numgen", numgentext}, {"signed", signedtext}};

std::vector<int32_t> v(count);

void run(benchmark::State& st, const text& t, const parse& p)
{
	std::vector<FILE*> fs;
	std::vector<int64_t> sizes;
	for (uint32_t k = 0; k < files; k++) {
		std::string s = t.make(131071 + k);
		FILE* f = tmpfile();
		if (f)
			fs.push_back(f);
		if (!f || fwrite(s.data(), 1, s.size(), f) != s.size() || fflush(f) != 0) {
			st.SkipWithError("cannot write the text to a temporary file");
			for (FILE* g : fs)
				fclose(g);
			return;
		}
		sizes.push_back(int64_t(s.size()));
	}
	size_t next = 0;
	int64_t bytes = 0;
	for (auto _ : st) {
		int fd = fileno(fs[next]);
		bytes += sizes[next];
		next = next + 1 < fs.size() ? next + 1 : 0;
		if (lseek(fd, 0, SEEK_SET) != 0 || p.run(fd, v.data(), count, readsize) != 0) {
			st.SkipWithError("the read failed");
			break;
		}
		benchmark::DoNotOptimize(v.data());
		benchmark::ClobberMemory();
	}
	st.SetBytesProcessed(bytes);
	for (FILE* f : fs)
		fclose(f);
}

int reg = [] {
	for (const text& t : texts)
		for (const parse& p : parses)
			benchmark::RegisterBenchmark((std::string(p.name) + "/" + t.name).c_str(),
			                             [&t, &p](benchmark::State& st) { run(st, t, p); })
				->Unit(benchmark::kMillisecond);
	return 0;
}();

}  // namespace

BENCHMARK_MAIN();
