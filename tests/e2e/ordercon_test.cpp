// ordercon end to end: standard input in, standard output, standard error and
// exit status compared byte for byte.

#include "harness.h"

#include <algorithm>

namespace e2e {
namespace {

// One row of the table: what goes in on standard input, and what must come back. Both expected
// texts are written with plain "\n", and the test turns out into the platform's line ends before
// it compares.
struct Case {
	const char* name;
	std::string in;
	std::string out;  // expected standard output, "\n" standing for the line end
	std::string err;  // expected standard error, likewise
	int status;
};

// Slots the reading never fills count as 0 and are sorted with the rest: "4 9 8" stores 9, 8, 0, 0
// and prints 0, 0, 8, 9. NulByte gives its length, 6, because a string built from the bare literal
// would end at the NUL.
const Case cases[] = {
	{"Example", "5 3 1 4 1 5", "1\n1\n3\n4\n5\n", "", 0},
	{"OneLinePerValue", "5\n3\n1\n4\n1\n5\n", "1\n1\n3\n4\n5\n", "", 0},
	{"SpreadWithBlankLines", "5\n\n3 1\n\n\n4\n1 5\n\n", "1\n1\n3\n4\n5\n", "", 0},
	{"CarriageReturns", "5\r\n3\r\n1\r\n4\r\n1\r\n5\r\n", "1\n1\n3\n4\n5\n", "", 0},
	{"AllWhiteSpaceKinds", " \t\v\f\r\n3\v10\f-2\t-7", "-7\n-2\n10\n", "", 0},
	{"Negatives", "3 10 -2 -7", "-7\n-2\n10\n", "", 0},
	{"Repeats", "3 2 2 2", "2\n2\n2\n", "", 0},
	{"One", "1 42", "42\n", "", 0},
	{"Extremes", "4 2147483647 -2147483648 0 -1", "-2147483648\n-1\n0\n2147483647\n", "", 0},
	{"CountZero", "0 5 4", "", "", 0},
	{"CountNegative", "-3 5 4", "", "", 0},
	{"EmptyInput", "", "", "", 0},
	{"WordForCount", "five 1 2", "", "", 0},
	{"InputEndsEarly", "4 9 8", "0\n0\n8\n9\n", "", 0},
	{"WordAfterValue", "3 5 x 7", "0\n0\n5\n", "", 0},
	{"NumbersAfterTheLast", "2 9 8 7 6 junk", "8\n9\n", "", 0},
	{"CountWithPlus", "+3 3 2 1", "1\n2\n3\n", "", 0},
	{"CountWithLeadingZeros", "003 3 2 1", "1\n2\n3\n", "", 0},
	{"SignsAndZeros", "3 +7 007 -0", "0\n7\n7\n", "", 0},
	{"Fraction", "3 3.5 4", "0\n0\n3\n", "", 0},
	{"Hexadecimal", "2 0x1F", "0\n0\n", "", 0},
	{"LoneSign", "2 - 5", "0\n5\n", "", 0},
	{"SignBeforeSign", "2 +-5 6", "-5\n0\n", "", 0},
	{"TooLargeClamps", "3 99999999999999999999 -99999999999999999999 2147483648",
         "-2147483648\n2147483647\n2147483647\n", "", 0},
	{"HugeCountIsOutOfRange", "99999999999", "", "ordercon: count out of range, more than the 31 values that fit\n", 1},
	{"CountJustBeyondRangeIsOutOfRange", "+0002147483648", "",
         "ordercon: count out of range, more than the 31 values that fit\n", 1},
	{"LargestCountIsNamed", "2147483647", "", "ordercon: count 2147483647 is more than the 31 values that fit\n", 1},
	{"CountBelowRangeIsNegative", "-99999999999 5", "", "", 0},
	{"CountWithManyZerosIsNamed", "0000000000000000000040", "", "ordercon: count 40 is more than the 31 values that fit\n", 1},
	{"Count32Refused", "32 1 2 3", "", "ordercon: count 32 is more than the 31 values that fit\n", 1},
	{"Count40Refused", "40", "", "ordercon: count 40 is more than the 31 values that fit\n", 1},
	{"NulByte", std::string("2 7\0 3", 6), "0\n7\n", "", 0},
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// failures then show the row's name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Ordercon : public Sandbox {};

// The parameter is added in this subclass, so the TEST_F cases below can use Ordercon without one.
class OrderconTable : public Ordercon, public ::testing::WithParamInterface<Case> {};

TEST_P(OrderconTable, MatchesTheRow)
{
	const Case& c = GetParam();
	Result r = run("ordercon", c.in);
	EXPECT_EQ(r.out, eol(c.out)) << "input: " << c.in;
	// The status only picks the branch, and err is compared only where it is nonzero.
	if (c.status != 0) {
		expect_failure(r, c.err);
	} else {
		expect_success(r);
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, OrderconTable, ::testing::ValuesIn(cases), named);

TEST_F(Ordercon, SortsAFullTable)
{
	// 31 values, the table's capacity: descending, with repeats and both extremes.
	std::vector<int64_t> v;
	std::string in = "31";
	for (int64_t i = 0; i < 31; i++) {
		// Integer division makes neighbours equal: i = 1 and 2 both give 19 * 1000 - 7000 = 12000,
		// and so on down to -2000 at i = 29.
		int64_t x = i == 0 ? INT32_MAX : i == 30 ? INT32_MIN
		                                         : (40 - i) / 2 * 1000 - 7000;
		v.push_back(x);
		in += " " + std::to_string(x);
	}
	// Sorted only after the input text is built, so the program still gets the values in
	// descending order.
	std::sort(v.begin(), v.end());
	Result r = run("ordercon", in);
	EXPECT_EQ(r.out, lines(v));
	expect_success(r);
}

TEST_F(Ordercon, IgnoresArgumentsAndWritesNoFile)
{
	Options o;
	// Were 40 taken as the count, it would be refused as above 31.
	o.args = {"-r", "40", "rdata.txt"};
	Result r = run("ordercon", "2 2 1", o);
	EXPECT_EQ(r.out, lines({1, 2}));
	expect_success(r);
	// The sandbox folder starts with no file from this test, so anything found here came from the
	// run.
	EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace e2e
