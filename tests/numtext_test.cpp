// Reading and writing the number list form: the cases of the "%d" rules, and the
// C library's own "%d" as the reference on random texts.

#include "files/files.h"
#include "numtext/numtext.h"
#include "numtext/parse.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Each parse of the list prints as its name in the test names.
void PrintTo(const parse& p, std::ostream* os) { *os << p.name; }

namespace {

using Reads = std::vector<std::optional<int32_t>>;  // nullopt: the read stored nothing

// A stream over text; fmemopen takes no empty buffer, so "" reads /dev/null.
FILE* textstream(const std::string& text)
{
	if (text.empty())
		return fopen("/dev/null", "r");
	return fmemopen(const_cast<char*>(text.data()), text.size(), "r");
}

// k reads of text through a real stream, each by read(f, &v), which tells whether
// it stored a value in v; a read that did not must have left v as it was.
template <class F>
Reads streamreads(const std::string& text, size_t k, F read)
{
	FILE* f = textstream(text);
	Reads got;
	for (size_t i = 0; i < k; i++) {
		int32_t v = -77;
		if (read(f, &v))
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

// Reads k numbers from text, the way the programs do, through a real stream.
Reads readall(const std::string& text, size_t k)
{
	return streamreads(text, k, [](FILE* f, int32_t* v) { return readnum(f, v); });
}

const int32_t unread = INT32_MIN + 7;  // in no slot that a read fills here

Reads reads(const std::vector<int32_t>& v)
{
	Reads r;
	for (int32_t x : v)
		r.push_back(x == unread ? std::nullopt : std::optional<int32_t>(x));
	return r;
}

// A file in the temporary folder, removed at the end of the scope.
struct Tempfile {
	std::string path = "/tmp/numtext_testXXXXXX";
	explicit Tempfile(const std::string& text)
	{
		int fd = mkstemp(path.data());
		EXPECT_GE(fd, 0) << strerror(errno);
		EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
		close(fd);
	}
	~Tempfile() { unlink(path.c_str()); }
};

// k reads of the data file reader from a real file holding text.
Reads readfrom(const std::string& text, size_t k)
{
	Tempfile t(text);
	int fd = openin(t.path.c_str()).fd;
	EXPECT_GE(fd, 0) << strerror(errno);
	std::vector<int32_t> v(k, unread);
	EXPECT_EQ(readfile(fd, v.data(), int32_t(k)), 0);
	close(fd);
	return reads(v);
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
	EXPECT_EQ(readfrom(c.text, c.want.size()), c.want) << "text: " << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, Read, ::testing::ValuesIn(cases), named);

// The same k reads with the C library's fscanf "%d" on the same bytes.
Reads scanall(const std::string& text, size_t k)
{
	return streamreads(text, k, [](FILE* f, int32_t* v) {
		int x;
		if (fscanf(f, "%d", &x) != 1)
			return false;
		*v = int32_t(x);
		return true;
	});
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
			case 0:
			case 1: text += space[rng() % space.size()]; break;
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

// The data file reader makes the same reads as the stream reader on random texts of
// white space, signs, junk and digit runs of any length.
TEST(ReadFile, SameAsStreamReader)
{
	std::mt19937 rng(77);
	const std::string bits[] = {" ", "\n", "\r\n", "\t", "+", "-", "x", ".", "\x1a", "7", "42", "0009",
	                            "2147483648", "-2147483649", "99999999999999999999"};
	for (int round = 0; round < 3000; round++) {
		std::string text;
		for (int t = int(rng() % 14); t > 0; t--)
			text += bits[rng() % std::size(bits)];
		ASSERT_EQ(readfrom(text, 9), readall(text, 9)) << "text: \"" << text << "\"";
	}
}

// Each kind of text placed at every offset from which it crosses the end of the
// first chunk or of the second: a number, a sign, a line end or junk cut by a
// chunk's end reads as it would whole. Lines of "1" lead up to it, so the reads
// are those ones and then the snippet's own reads.
TEST(ReadFile, AcrossChunkEnds)
{
	const std::string snippets[] = {"-12", "+7", "- 5", "\r\n3", "0071", "2147483648", "-2147483648",
	                                "99999999999999", "x", "\x1a", "5,", "12-3"};
	for (const std::string& s : snippets) {
		Reads tail = readall(s + "\n8\n9\n", 5);
		for (size_t end : {readsize, 2 * readsize})
			for (size_t at = end - s.size() - 1; at <= end + 1; at++) {
				std::string text;
				for (size_t k = 0; k < at / 2; k++)
					text += "1\n";
				if (at % 2)
					text += ' ';
				text += s + "\n8\n9\n";
				Reads want(at / 2, 1);
				want.insert(want.end(), tail.begin(), tail.end());
				ASSERT_EQ(readfrom(text, want.size()), want) << "\"" << s << "\" at byte " << at;
			}
	}
}

// A pipe hands out whatever has been written so far, in pieces of any size; the
// values must not depend on where the pieces end.
TEST(ReadFile, PipeInPiecesOfAnySize)
{
	std::string text;
	std::vector<int32_t> want;
	std::mt19937 rng(9);
	for (int i = 0; i < 50000; i++) {
		want.push_back(int32_t(rng()));
		text += std::to_string(want.back()) + (i % 5 ? " " : "\r\n");
	}
	int p[2];
	ASSERT_EQ(pipe(p), 0);
	std::thread writer([&] {
		std::mt19937 cut(10);
		for (size_t at = 0; at < text.size();) {
			size_t k = std::min<size_t>(cut() % 700 + 1, text.size() - at);
			ssize_t w = write(p[1], text.data() + at, k);
			if (w <= 0)
				break;
			at += size_t(w);
		}
		close(p[1]);
	});
	std::vector<int32_t> got(want.size() + 1, unread);
	EXPECT_EQ(readfile(p[0], got.data(), int32_t(got.size())), 0);
	writer.join();
	close(p[0]);
	EXPECT_EQ(got.back(), unread);
	got.pop_back();
	EXPECT_TRUE(got == want);
}

// A descriptor whose reads fail after a page of numbers: /proc/self/mem placed at
// a page of text that is followed by a page no longer mapped. The reads that the
// page satisfies succeed; one that needs the next page reports the error.
TEST(ReadFile, ErrorAfterSomeBytes)
{
	const size_t page = size_t(sysconf(_SC_PAGESIZE));
	char* m = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
	ASSERT_NE(m, MAP_FAILED);
	ASSERT_EQ(munmap(m + page, page), 0);
	// page / 4 lines of "12\n" and a last one cut short at the page's end.
	for (size_t k = 0; k < page; k++)
		m[k] = "12\n"[k % 3];
	size_t whole = page / 3;  // numbers ended by a line end within the page
	for (size_t count : {whole, whole + 1, whole + 2}) {
		int fd = ::open("/proc/self/mem", O_RDONLY);
		ASSERT_GE(fd, 0) << strerror(errno);
		ASSERT_EQ(lseek(fd, off_t(reinterpret_cast<uintptr_t>(m)), SEEK_SET), off_t(reinterpret_cast<uintptr_t>(m)));
		std::vector<int32_t> v(count, unread);
		int e = readfile(fd, v.data(), int32_t(count));
		close(fd);
		if (count <= whole) {
			EXPECT_EQ(e, 0) << count << " reads";
			EXPECT_EQ(v, std::vector<int32_t>(count, 12));
		} else {
			// The last number of the page may go on in the next: reading it needs the next page.
			EXPECT_EQ(e, EIO) << count << " reads";
		}
	}
	munmap(m, page);
}

// k reads by parse, in reads of len bytes, of a file in memory holding text.
Reads parsed(const parse& parse, const std::string& text, size_t k, size_t len)
{
	int fd = memfd_create("numtext_test", 0);
	EXPECT_GE(fd, 0) << strerror(errno);
	EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
	EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
	std::vector<int32_t> v(k, unread);
	EXPECT_EQ(parse.run(fd, v.data(), int32_t(k), len), 0);
	close(fd);
	return reads(v);
}

// Reads of these lengths put the ends of chunks everywhere: a byte at a time, less
// than the vector parse's 64-byte window, just at it and around it, and longer.
const size_t lengths[] = {1, 2, 5, 16, 63, 64, 65, 100, 127, 128, 129, 1000, readsize};

// The parses of the data file, each of the list (parse.h), called directly with
// reads of any length.
class ReadPaths : public ::testing::TestWithParam<parse> {};

// Random texts in which every kind of piece comes in the lengths that cross the
// vector parse's 16-byte loads and 64-byte windows: runs of white space of up to
// 70 bytes, runs of digits of 1 to 20 (15 is the longest that the vector parse
// converts itself), signs, pairs of signs, junk. Each parse makes the stream
// reader's reads, for every length of the reads.
TEST_P(ReadPaths, SameAsStreamReader)
{
	const parse& p = GetParam();
	std::mt19937 rng(5);
	const std::string space = " \t\n\v\f\r";
	const std::string junk = "x.,\x1a\0\xff";
	for (int round = 0; round < 1500; round++) {
		std::string text;
		size_t numbers = 0;
		for (int t = int(rng() % 40); t > 0; t--) {
			switch (rng() % 10) {
			case 0:
			case 1:
			case 2:
				for (size_t k = rng() % 4 ? 1 + rng() % 3 : rng() % 70; k > 0; k--)
					text += space[rng() % space.size()];
				break;
			case 3: text += "+-"[rng() % 2]; break;
			case 4:
				if (rng() % 8 == 0)
					text += junk[rng() % junk.size()];
				break;
			default:
				if (rng() % 3 == 0)
					text += "+-"[rng() % 2];
				for (size_t k = 1 + (rng() % 4 ? rng() % 10 : rng() % 20); k > 0; k--)
					text += char('0' + rng() % 10);
				text += space[rng() % space.size()];
				numbers++;
			}
		}
		Reads want = readall(text, numbers + 2);
		for (size_t len : lengths)
			ASSERT_EQ(parsed(p, text, want.size(), len), want)
				<< p.name << " parse, reads of " << len << " bytes, text: \"" << text << "\"";
	}
}

// Each kind of text at every offset from 0 to 200 in a file of numbers, read in
// chunks of 64, 100 and 256 bytes: it crosses the ends of chunks and of the vector
// parse's windows at every place, and the parse before it stands at every place.
TEST_P(ReadPaths, EveryOffset)
{
	const parse& p = GetParam();
	const std::string snippets[] = {"-12 ", "+7\n", "- 5 ", "+-5 ", "7-", "\r\n3\n", "0071 ",
	                                "                    9 ", "123456789012345 ", "-999999999999999 ",
	                                "1234567890123456 ", "2147483647 ", "-2147483648 ", "2147483648 ",
	                                "-2147483649 ", "000000000000000000000042 ", "x", "5,", "\x1a", "-"};
	const size_t chunks[] = {64, 100, 256};
	for (const std::string& s : snippets)
		for (size_t at = 0; at <= 200; at++) {
			// Numbers of every length lead up to the snippet; ten of them follow.
			std::string text;
			for (int k = 0; text.size() + 12 < at; k++)
				text += std::to_string((k * 7919) % 1000003 * (k % 2 ? 1 : -1)) + "\n";
			text.append(at - text.size(), ' ');
			text += s;
			for (int k = 0; k < 10; k++)
				text += std::to_string(k * 123457) + "\n";
			Reads want = readall(text, 40);
			for (size_t len : chunks)
				ASSERT_EQ(parsed(p, text, want.size(), len), want)
					<< p.name << " parse, reads of " << len << " bytes, \"" << s << "\" at byte " << at;
		}
}

// The reads stop at the count: the reads of the file stop too, as they would with
// the plain parse, however far ahead the vector parse could see. A pipe that holds
// nothing more fails a further read with EAGAIN, which the parse would report.
TEST_P(ReadPaths, NoReadBeyondTheLastNumber)
{
	const parse& p = GetParam();
	std::string text;
	std::vector<int32_t> want;
	for (int i = 0; i < 3000; i++) {
		want.push_back(i * 1000 - 777);
		text += std::to_string(want.back()) + "\n";
	}
	int fds[2];
	ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
	ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
	std::vector<int32_t> got(want.size(), unread);
	EXPECT_EQ(p.run(fds[0], got.data(), int32_t(got.size()), readsize), 0);
	EXPECT_TRUE(got == want) << p.name;
	close(fds[0]);
	close(fds[1]);
}

INSTANTIATE_TEST_SUITE_P(Parses, ReadPaths, ::testing::ValuesIn(parses), named);

// What writenums writes for v, through a real stream.
std::string written(const std::vector<int32_t>& v)
{
	return writtenby([&](FILE* f) { writenums(f, "memory", v.data(), int32_t(v.size())); });
}

// writenums writes "%d\n" for every value, also across the batches it gathers them
// in, and nothing for no values.
TEST(WriteNums, SameBytesAsPrintf)
{
	std::mt19937 rng(11);
	std::vector<int32_t> v = {0, 7, -12, 10, -1, 9, 99, 100, -100, 1000000000, INT32_MAX, INT32_MIN};
	for (int i = 0; i < 50000; i++)
		v.push_back(int32_t(rng()) >> (rng() % 32));
	for (size_t count : {size_t(0), size_t(1), size_t(12), v.size()}) {
		std::vector<int32_t> w(v.begin(), v.begin() + long(count));
		ASSERT_EQ(written(w), printed(w)) << count << " values";
	}
	// The lowest value's line is the longest of all, whose length sizes the buffers.
	EXPECT_EQ(printed({INT32_MIN}), longestline);
	EXPECT_EQ(written({INT32_MIN}), longestline);
}

// Every length of line, the signs and the bounds, in counts on both sides of the
// writer's batches: the text of each batch is made backwards, and a line may leave
// bytes before it that the line before it must cover.
TEST(WriteNums, EveryLengthAcrossBatches)
{
	std::vector<int32_t> v = edges();
	std::mt19937 rng(12);
	const size_t kinds = v.size();
	while (v.size() < size_t(2 * writebatch + 1))
		v.push_back(v[rng() % kinds]);
	for (size_t count : {size_t(writebatch - 1), size_t(writebatch), size_t(writebatch + 1), v.size()}) {
		std::vector<int32_t> w(v.begin(), v.begin() + long(count));
		ASSERT_EQ(written(w), printed(w)) << count << " values";
	}
}

// A sequence that writedrawn draws from, and the sizes of the batches it asked for.
std::vector<int32_t> sequence;
size_t drawn;
std::vector<int32_t> asked;

void drawnext(int32_t* v, int32_t k)
{
	asked.push_back(k);
	for (int32_t j = 0; j < k; j++)
		v[j] = sequence.at(drawn++);
}

// writedrawn writes the values in the order they are drawn, as writenums would, and
// draws them a full batch at a time until the last.
TEST(WriteDrawn, BatchesInOrderAsWriteNums)
{
	std::mt19937 rng(13);
	sequence.clear();
	while (sequence.size() < size_t(2 * writebatch + 1))
		sequence.push_back(int32_t(rng()) >> (rng() % 32));
	for (int32_t count : {0, 1, writebatch - 1, writebatch, writebatch + 1, 2 * writebatch + 1}) {
		drawn = 0;
		asked.clear();
		std::string text = writtenby([&](FILE* f) { writedrawn(f, "memory", count, drawnext); });
		std::vector<int32_t> w(sequence.begin(), sequence.begin() + count);
		ASSERT_EQ(text, printed(w)) << count << " values";
		std::vector<int32_t> want(size_t(count / writebatch), writebatch);
		if (count % writebatch)
			want.push_back(count % writebatch);
		EXPECT_EQ(asked, want) << count << " values";
	}
}

// Whatever is written reads back to the same values in the same order.
TEST(WriteNums, RoundTrip)
{
	std::mt19937 rng(3);
	std::vector<int32_t> v = {INT32_MIN, INT32_MAX, 0, -1};
	for (int i = 0; i < 10000; i++)
		v.push_back(int32_t(rng()));
	Reads back = readfrom(written(v), v.size() + 1);
	ASSERT_FALSE(back.back());
	back.pop_back();
	EXPECT_EQ(back, reads(v));
}

}  // namespace
