// The forms of the writer's line making (lines.h): each form that this processor
// runs against the C library's "%d\n" on the edges, at every place of its groups and
// at every batch length, and against the portable form on every 32-bit value; and
// the choice the writer makes among them.

#include "numtext/lines.h"
#include "numtext/numtext.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

// A form is named by its name in the tests' output.
void PrintTo(const form<makelines>& f, std::ostream* os)
{
	*os << f.name;
}

namespace {

// The forms this processor runs, the portable one last.
std::vector<form<makelines>> running()
{
	std::vector<form<makelines>> r;
	for (size_t f = 0; f < nlineforms; f++)
		if (lineforms[f].runs())
			r.push_back(lineforms[f]);
	return r;
}

// Each test below runs once for each form, as a test of its own.
class LineForm : public ::testing::TestWithParam<form<makelines>> {};

// The text that form f makes of the k values from v on, in a room as the writer has
// it, textpad before the longest text of k values, between guards of a byte that no
// form writes; fails the test if any byte beyond the end, or more than textpad
// before the text, changed.
std::string made(makelines f, const int32_t* v, int32_t k)
{
	const size_t guard = 64;
	const char unwritten = char(0xa5);
	std::vector<char> b(guard + textpad + size_t(k) * linemax + guard, unwritten);
	char* end = b.data() + b.size() - guard;
	char* s = f(end, v, k);
	EXPECT_GE(s, end - size_t(k) * linemax);
	EXPECT_LE(s, end);
	for (const char* p = end; p < b.data() + b.size(); p++)
		if (*p != unwritten) {
			ADD_FAILURE() << "byte " << (p - end) << " after the end written";
			break;
		}
	for (const char* p = b.data(); p < s - textpad; p++)
		if (*p != unwritten) {
			ADD_FAILURE() << "byte " << (s - p) << " before the text written";
			break;
		}
	return std::string(s, end);
}

// Each edge at every place of two groups of the widest form, among neighbours of the
// shortest line and of the longest: a lane taken for another, or a length or a sign
// put on the wrong line, changes the text.
TEST_P(LineForm, EdgesAtEveryPlace)
{
	for (int32_t x : edges())
		for (int32_t around : {0, INT32_MIN, 7, -12})
			for (int32_t at = 0; at < 32; at++) {
				std::vector<int32_t> v(48, around);
				v[size_t(at)] = x;
				ASSERT_EQ(made(GetParam().code, v.data(), 48), printed(v.data(), 48))
					<< x << " at " << at << " among " << around;
			}
}

// All the edges side by side, in every rotation, so that each group holds many
// lengths and signs at once.
TEST_P(LineForm, EdgesSideBySide)
{
	std::vector<int32_t> v = edges();
	for (size_t turn = 0; turn < v.size(); turn++) {
		std::rotate(v.begin(), v.begin() + 1, v.end());
		ASSERT_EQ(made(GetParam().code, v.data(), int32_t(v.size())), printed(v.data(), v.size()))
			<< "rotation " << turn;
	}
}

// Values of every length and sign, at random, in batches of every length from 1 to
// writebatch: the values that fill no group come first, before the groups.
TEST_P(LineForm, EveryBatchLength)
{
	std::mt19937 rng(25);
	std::vector<int32_t> v(writebatch);
	for (int32_t& x : v)
		x = int32_t(rng()) >> (rng() % 32);
	const std::string text = printed(v.data(), v.size());
	std::vector<size_t> upto = {0};  // the bytes of the first k lines
	for (int32_t x : v)
		upto.push_back(upto.back() + printed(&x, 1).size());
	for (int32_t k = 1; k <= writebatch; k++) {
		std::string got = made(GetParam().code, v.data(), k);
		ASSERT_TRUE(got.size() == upto[size_t(k)] && memcmp(got.data(), text.data(), got.size()) == 0)
			<< k << " values: got " << got.size() << " bytes, want " << upto[size_t(k)];
	}
}

// Full batches of values at random, of all lengths and of numgen's, most of 9 or 10
// digits.
TEST_P(LineForm, RandomBatches)
{
	std::mt19937 rng(26);
	std::vector<int32_t> v(writebatch);
	for (int batch = 0; batch < 8; batch++) {
		for (int32_t& x : v)
			x = batch % 2 ? int32_t(rng() >> 1) : int32_t(rng()) >> (rng() % 32);
		ASSERT_EQ(made(GetParam().code, v.data(), writebatch), printed(v.data(), v.size())) << "batch " << batch;
	}
}

// Every 32-bit value once, in batches of writebatch, against the portable form. The
// values of a batch are i * 0x9e3779b1 for consecutive i: an odd factor, so that the
// 2^32 products modulo 2^32 are every value, and each batch holds values of all
// lengths and signs side by side. Split among a few threads: some seconds.
TEST_P(LineForm, EveryValueAsPortable)
{
#if !defined(EVERY_VALUE)
	GTEST_SKIP() << "only in an optimised native build: unoptimised and under the sanitizers, "
			"or under qemu-user, where only the portable form runs, it takes hours";
#else
	const makelines lines = GetParam().code;
	if (lines == portablelines)
		GTEST_SKIP() << "the portable form is the reference";
	const uint64_t batches = (uint64_t(1) << 32) / uint64_t(writebatch);
	const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
	std::vector<std::string> faults(threads);
	std::vector<std::thread> pool;
	for (unsigned t = 0; t < threads; t++)
		pool.emplace_back([&, t] {
			std::vector<char> a(textpad + size_t(writebatch) * linemax), b(a.size());
			std::vector<int32_t> v(writebatch);
			for (uint64_t batch = t; batch < batches && faults[t].empty(); batch += threads) {
				for (uint32_t j = 0; j < uint32_t(writebatch); j++)
					v[j] = int32_t((uint32_t(batch) * uint32_t(writebatch) + j) * 0x9e3779b1u);
				char* s = portablelines(a.data() + a.size(), v.data(), writebatch);
				char* r = lines(b.data() + b.size(), v.data(), writebatch);
				size_t len = size_t(a.data() + a.size() - s);
				if (size_t(b.data() + b.size() - r) != len || memcmp(r, s, len) != 0)
					faults[t] = "batch " + std::to_string(batch) + " differs, its first value " +
					            std::to_string(v[0]);
			}
		});
	for (std::thread& p : pool)
		p.join();
	for (const std::string& f : faults)
		EXPECT_EQ(f, "");
#endif
}

INSTANTIATE_TEST_SUITE_P(Forms, LineForm, ::testing::ValuesIn(running()), named);

// The writer makes its lines with the first form of the list that this processor
// runs, once it has written a batch.
TEST(LineForms, WriterChoosesTheFirstThatRuns)
{
	const int32_t v[] = {1, -2, 3};
	EXPECT_EQ(writtenby([&](FILE* f) { writenums(f, "memory", v, 3); }), "1\n-2\n3\n");
	EXPECT_EQ(chosenlines, running().front().code);
	EXPECT_STREQ(lineforms[nlineforms - 1].name, "portable");
}

}  // namespace
