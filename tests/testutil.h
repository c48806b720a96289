// What the unit tests share: the names of their parameterised cases, the text a
// writer writes into a stream in memory, the C library's text of the same values,
// and the values at the edges of the lines.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

// Names each case by its parameter's field name: the name generator of
// INSTANTIATE_TEST_SUITE_P for a table or a list whose entries have one.
inline constexpr auto named = [](const auto& p) { return std::string(p.param.name); };

// Names each case of a combination of two parameters, both with a name, as
// "first_second" (a kernel and a case of a table: "avx2_PivotLargest").
inline constexpr auto pairnamed = [](const auto& p) {
	return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
};

// The bytes that write(f) writes to a stream f in memory, once f is closed.
template <class F>
std::string writtenby(F write)
{
	char* buf = nullptr;
	size_t size = 0;
	FILE* f = open_memstream(&buf, &size);
	if (!f) {
		ADD_FAILURE() << "no stream in memory";
		return "";
	}
	write(f);
	fclose(f);
	std::string text(buf, size);
	free(buf);
	return text;
}

// The C library's "%d\n" for each of the k values from v on, the text the writers
// must make.
inline std::string printed(const int32_t* v, size_t k)
{
	std::string text;
	for (size_t j = 0; j < k; j++) {
		char line[16];
		snprintf(line, sizeof line, "%d\n", v[j]);
		text += line;
	}
	return text;
}

inline std::string printed(const std::vector<int32_t>& v) { return printed(v.data(), v.size()); }

// Every length of line with both signs: 0, each power of ten, one less and one
// more, twice and nine times it, their negatives, and the bounds.
inline std::vector<int32_t> edges()
{
	std::vector<int32_t> e = {0, INT32_MAX, INT32_MIN, INT32_MIN + 1, INT32_MAX - 1};
	for (int64_t p = 1; p <= INT32_MAX; p *= 10)
		for (int64_t x : {p - 1, p, p + 1, 2 * p, 9 * p})
			for (int64_t y : {x, -x})
				if (y >= INT32_MIN && y <= INT32_MAX)
					e.push_back(int32_t(y));
	return e;
}
