// Reading and writing the number list form: the cases of the "%d" rules, and the
// C library's own "%d" as the reference on random texts.

#include "numtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Reads = std::vector<std::optional<int32_t>>;  // nullopt: the read stored nothing

// A stream over text; fmemopen takes no empty buffer, so "" reads /dev/null.
FILE* open(const std::string& text)
{
	if (text.empty())
		return fopen("/dev/null", "r");
	return fmemopen(const_cast<char*>(text.data()), text.size(), "r");
}

// Reads k numbers from text, the way the programs do, through a real stream.
Reads readall(const std::string& text, size_t k)
{
	FILE* f = open(text);
	Reads got;
	for (size_t i = 0; i < k; i++) {
		int32_t v = -77;
		if (readnum(f, &v))
			got.push_back(v);
		else
			got.push_back(std::nullopt);
		if (!got.back()) {
			EXPECT_EQ(v, -77) << "a failed read stored something";
		}
	}
	fclose(f);
	return got;
}

struct Case {
	const char* name;
	std::string text;
	Reads want;
};

const auto no = std::nullopt;

const Case cases[] = {
	{"OnePerLine", "4\n5\n6\n", {4, 5, 6, no}},
	{"CarriageReturns", "4\r\n5\r\n6\r\n", {4, 5, 6, no}},
	{"OneLine", "4 5 6", {4, 5, 6, no}},
	{"TabsAndBlankLines", "4\t5\n\n\n6", {4, 5, 6, no}},
	{"LeadingWhiteSpace", " \t\n\v\f\r4 5 6", {4, 5, 6, no}},
	{"TrailingBlankLines", "4\n5\n6\n\n\n", {4, 5, 6, no}},
	{"SignsAndLeadingZeros", "+7 007 -0 -000012", {7, 7, 0, -12, no}},
	{"Extremes", "2147483647 -2147483648", {INT32_MAX, INT32_MIN, no}},
	{"Comma", "12,13", {12, no, no}},
	{"Fraction", "3.5 4", {3, no, no}},
	{"Hexadecimal", "0x1F 2", {0, no, no}},
	{"Word", "five 5", {no, no, no}},
	{"LoneSignThenNumber", "- 5", {no, 5, no}},
	{"SignAtEnd", "7 -", {7, no, no}},
	{"TwoSigns", "+-5 6", {no, -5, 6}},
	{"SignThenWord", "-x 5", {no, no, no}},
	{"Empty", "", {no, no}},
	{"OnlyWhiteSpace", " \n\t ", {no, no}},
	{"NulByte", std::string("1\0 2", 4), {1, no, no}},
	{"HighBitByte", "1 \xff 2", {1, no, no}},
	{"AboveMaxClamps", "2147483648 99999999999999999999999", {INT32_MAX, INT32_MAX, no}},
	{"BelowMinClamps", "-2147483649 -99999999999999999999999", {INT32_MIN, INT32_MIN, no}},
	{"LongLeadingZeros", "000000000000000000000000000000042", {42, no}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Read : public ::testing::TestWithParam<Case> {};

TEST_P(Read, Values)
{
	const Case& c = GetParam();
	EXPECT_EQ(readall(c.text, c.want.size()), c.want) << "text: " << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, Read, ::testing::ValuesIn(cases),
                         [](const auto& p) { return std::string(p.param.name); });

// The same k reads with the C library's fscanf "%d" on the same bytes.
Reads scanall(const std::string& text, size_t k)
{
	FILE* f = open(text);
	Reads got;
	for (size_t i = 0; i < k; i++) {
		int v = 0;
		if (fscanf(f, "%d", &v) == 1)
			got.push_back(int32_t(v));
		else
			got.push_back(std::nullopt);
	}
	fclose(f);
	return got;
}

// Random texts of white space, signs, digits and junk, numbers within range.
TEST(ReadOracle, SameAsLibraryScanf)
{
	std::mt19937 rng(1231);
	const std::string space = " \t\n\v\f\r";
	const std::string junk = "x.,;#\x01\x7f\xe9";
	for (int round = 0; round < 20000; round++) {
		std::string text;
		int tokens = int(rng() % 12);
		for (int t = 0; t < tokens; t++) {
			switch (rng() % 8) {
			case 0: case 1: text += space[rng() % space.size()]; break;
			case 2: text += "+-"[rng() % 2]; break;
			case 3: text += junk[rng() % junk.size()]; break;
			default: {
				// A run of at most 9 digits is always in range, also where two
				// tokens of digits meet.
				size_t last = text.find_last_not_of("0123456789");
				size_t run = last == std::string::npos ? text.size() : text.size() - last - 1;
				size_t digits = std::min<size_t>(rng() % 9 + 1, 9 - run);
				for (size_t k = 0; k < digits; k++)
					text += char('0' + rng() % 10);
			}
			}
		}
		ASSERT_EQ(readall(text, 8), scanall(text, 8)) << "text: \"" << text << "\"";
	}
}

// k reads through readnums, in batches of the given size, and then the rest of the
// stream: the same values, failures and rest as k calls of readnum.
struct Batched {
	Reads got;
	std::string rest;
};

const int32_t unread = INT32_MIN + 7;  // in no slot that a read fills here

Batched readbatched(const std::string& text, size_t k, size_t batch, bool batches)
{
	FILE* f = open(text);
	std::vector<int32_t> v(k, unread);
	for (size_t i = 0; i < k; i += batch) {
		size_t m = std::min(batch, k - i);
		if (batches) {
			readnums(f, v.data() + i, int32_t(m));
		} else {
			for (size_t j = i; j < i + m; j++)
				readnum(f, &v[j]);
		}
	}
	Batched b;
	for (int32_t x : v)
		b.got.push_back(x == unread ? std::nullopt : std::optional<int32_t>(x));
	for (int c; (c = getc(f)) != EOF;)
		b.rest += char(c);
	fclose(f);
	return b;
}

TEST(ReadNums, SameAsOneReadAtATime)
{
	std::vector<std::string> texts;
	for (const Case& c : cases)
		texts.push_back(c.text);
	std::mt19937 rng(77);
	const std::string bits[] = {" ", "\n", "\r\n", "\t", "+", "-", "x", ".", "7", "42", "0009", "2147483648"};
	for (int round = 0; round < 3000; round++) {
		std::string text;
		for (int t = int(rng() % 14); t > 0; t--)
			text += bits[rng() % std::size(bits)];
		texts.push_back(text);
	}
	for (const std::string& text : texts)
		for (size_t k : {1u, 2u, 3u, 5u, 9u})
			for (size_t batch : {1u, 2u, 4u, 9u}) {
				Batched want = readbatched(text, k, batch, false);
				Batched got = readbatched(text, k, batch, true);
				ASSERT_EQ(got.got, want.got) << "text: \"" << text << "\", " << k << " reads by " << batch;
				ASSERT_EQ(got.rest, want.rest) << "text: \"" << text << "\", " << k << " reads by " << batch;
			}
}

// A long file read in one batch, through many refills of the stream's buffer.
TEST(ReadNums, LongFile)
{
	std::string text;
	std::vector<int32_t> v;
	std::mt19937 rng(5);
	for (int i = 0; i < 100000; i++) {
		v.push_back(int32_t(rng()));
		text += std::to_string(v.back()) + (i % 3 ? "\n" : "\r\n");
	}
	text += "end";
	char path[] = "/tmp/numtext_testXXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	FILE* w = fdopen(fd, "w");
	fwrite(text.data(), 1, text.size(), w);
	fclose(w);
	FILE* f = fopen(path, "r");
	bigbuffer(f);
	std::vector<int32_t> got(v.size() + 1, unread);
	readnums(f, got.data(), int32_t(got.size()));
	EXPECT_EQ(got.back(), unread);
	got.pop_back();
	EXPECT_EQ(got, v);
	EXPECT_EQ(getc(f), 'e');
	fclose(f);
	remove(path);
}

struct Write {
	int32_t v;
	const char* text;
};

TEST(WriteNum, FormOfEachValue)
{
	const Write writes[] = {
		{0, "0\n"}, {7, "7\n"}, {-12, "-12\n"}, {10, "10\n"}, {-1, "-1\n"},
		{1000000000, "1000000000\n"}, {INT32_MAX, "2147483647\n"}, {INT32_MIN, "-2147483648\n"},
	};
	for (const Write& w : writes) {
		char buf[64] = {};
		FILE* f = fmemopen(buf, sizeof buf, "w");
		writenum(f, w.v);
		fclose(f);
		EXPECT_STREQ(buf, w.text);
		char ref[64];
		snprintf(ref, sizeof ref, "%d\n", w.v);
		EXPECT_STREQ(buf, ref);
	}
}

// Whatever is written reads back to the same values in the same order.
TEST(WriteNum, RoundTrip)
{
	std::mt19937 rng(3);
	std::vector<int32_t> v = {INT32_MIN, INT32_MAX, 0, -1};
	for (int i = 0; i < 10000; i++)
		v.push_back(int32_t(rng()));
	char* buf = nullptr;
	size_t size = 0;
	FILE* f = open_memstream(&buf, &size);
	for (int32_t x : v)
		writenum(f, x);
	fclose(f);
	std::string text(buf, size);
	free(buf);
	Reads back = readall(text, v.size() + 1);
	ASSERT_FALSE(back.back());
	back.pop_back();
	for (size_t i = 0; i < v.size(); i++)
		ASSERT_EQ(back[i], v[i]) << "value " << i;
}

// writenums gives the bytes of one writenum call per value, also across the
// chunks it gathers them in, and nothing for no values.
TEST(WriteNums, SameBytesAsOneWriteAtATime)
{
	std::mt19937 rng(11);
	std::vector<int32_t> v = {INT32_MIN, INT32_MAX, 0, -1, 9, 10, 99, 100, -100};
	for (int i = 0; i < 20000; i++)
		v.push_back(int32_t(rng()) >> (rng() % 32));
	for (size_t count : {size_t(0), size_t(1), size_t(9), v.size()}) {
		std::string text[2];
		for (int batch = 0; batch < 2; batch++) {
			char* buf = nullptr;
			size_t size = 0;
			FILE* f = open_memstream(&buf, &size);
			if (batch) {
				writenums(f, v.data(), int32_t(count));
			} else {
				for (size_t i = 0; i < count; i++)
					writenum(f, v[i]);
			}
			fclose(f);
			text[batch].assign(buf, size);
			free(buf);
		}
		ASSERT_EQ(text[1], text[0]) << count << " values";
	}
}

}  // namespace
