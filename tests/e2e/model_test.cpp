// A plain model of the reading rules and of ordercon and orderdisk, kept apart from
// the programs' code (its reader works on a string and compares digits as text, its
// sort is std::sort), and a few thousand random inputs run through the real
// programs and compared with it byte for byte: standard output, standard error,
// exit status, sorted.txt, rdata.txt and what else appears in the folder.
//
// The inputs are drawn from fixed seeds, one per batch, so every failure repeats;
// the batches are separate tests so that ctest can run them side by side.

#include "harness.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <random>
#include <sstream>

namespace e2e {
namespace {

// --- The model ------------------------------------------------------------------

// A text being read and how far the reads have come.
struct Text {
	std::string s;
	size_t at = 0;
};

bool space(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// One "%d" read: white space skipped; at the end of the text it fails; a sign is
// taken; then the digits. Without a digit the read fails and only the sign is gone,
// so a read at any other character fails again at the same place. A magnitude
// beyond the range gives the nearest bound, and sets *beyond where it is given.
std::optional<int32_t> read(Text& t, bool* beyond = nullptr)
{
	while (t.at < t.s.size() && space(t.s[t.at]))
		t.at++;
	if (t.at == t.s.size())
		return std::nullopt;
	bool minus = false;
	if (t.s[t.at] == '+' || t.s[t.at] == '-') {
		minus = t.s[t.at] == '-';
		t.at++;
	}
	std::string digits;
	while (t.at < t.s.size() && digit(t.s[t.at]))
		digits += t.s[t.at++];
	if (digits.empty())
		return std::nullopt;

	size_t z = digits.find_first_not_of('0');
	std::string mag = z == std::string::npos ? "0" : digits.substr(z);
	const std::string bound = minus ? "2147483648" : "2147483647";
	if (mag.size() > bound.size() || (mag.size() == bound.size() && mag > bound)) {
		if (beyond)
			*beyond = true;
		return minus ? INT32_MIN : INT32_MAX;
	}
	long long v = std::stoll(mag);
	return int32_t(minus ? -v : v);
}

std::string written(std::vector<int32_t> v)
{
	std::sort(v.begin(), v.end());
	std::string s;
	for (int32_t x : v)
		s += std::to_string(x) + "\n";
	return s;
}

struct Expect {
	std::string out, err;
	int status = 0;
	std::optional<std::string> sorted;  // orderdisk's sorted.txt
};

// The message for a count n above cap, which names the count as given, or where it
// was beyond the 32-bit range, says so.
std::string toomany(const std::string& prog, int32_t n, bool beyond, int32_t cap)
{
	std::string count = beyond ? "count out of range," : "count " + std::to_string(n) + " is";
	return prog + ": " + count + " more than the " + std::to_string(cap) + " values that fit\n";
}

Expect ordercon(const std::string& in)
{
	Text t{in};
	bool beyond = false;
	int32_t n = read(t, &beyond).value_or(0);
	if (n > 31)
		return {"", toomany("ordercon", n, beyond, 31), 1, {}};
	std::vector<int32_t> v;
	for (int32_t i = 1; i <= n; i++)
		v.push_back(read(t).value_or(0));
	return {written(v), "", 0, {}};
}

Expect orderdisk(const std::string& in, const std::optional<std::string>& data)
{
	Text t{in};
	bool beyond = false;
	int32_t n = read(t, &beyond).value_or(0);
	if (n > 131071)
		return {"", toomany("orderdisk", n, beyond, 131071), 1, ""};
	if (n >= 1 && !data)
		return {"", "orderdisk: cannot open rdata.txt: No such file or directory\n", 1, ""};
	Text f{data.value_or("")};
	std::vector<int32_t> v;
	for (int32_t i = 1; i <= n; i++)
		v.push_back(read(f).value_or(0));
	return {"", "", 0, written(v)};
}

// --- Random inputs --------------------------------------------------------------

struct Gen {
	std::mt19937 rng;

	uint32_t below(uint32_t k) { return uint32_t(rng()) % k; }
	bool chance(uint32_t percent) { return below(100) < percent; }

	std::string space()
	{
		static const char six[] = " \t\n\v\f\r";
		std::string s;
		for (uint32_t k = 1 + below(3); k > 0; k--)
			s += six[below(6)];
		return s;
	}

	std::string digits(uint32_t k)
	{
		std::string s;
		while (k-- > 0)
			s += char('0' + below(10));
		return s;
	}

	// A number text: a sign or none, leading zeros now and then, and a magnitude
	// that is small, any, one of the bounds or just past them, or far out of range.
	std::string number(uint32_t small)
	{
		std::string s;
		switch (below(8)) {
		case 0: s = "+"; break;
		case 1:
		case 2: s = "-"; break;
		default: break;
		}
		if (chance(10))
			s += std::string(1 + below(12), '0');
		switch (below(10)) {
		case 0: s += std::to_string(rng()); break;
		case 1: s += std::vector<std::string>{"2147483647", "2147483648", "2147483649", "0"}[below(4)]; break;
		case 2: s += digits(11 + below(30)); break;
		default: s += std::to_string(small); break;
		}
		return s;
	}

	// Something at which a read stores nothing: a byte that cannot begin a number
	// (NUL and bytes above 127 among them), or a sign with no digit after it.
	std::string junk()
	{
		static const char bytes[] = {'x', 'Z', '.', ',', '#', '\0', '\x01', '\x7f', '\x80', '\xe9', '\xff'};
		switch (below(4)) {
		case 0: return std::string(1, "+-"[below(2)]);
		case 1: return std::string(1, "+-"[below(2)]) + space();
		default: return std::string(1, bytes[below(sizeof bytes)]);
		}
	}

	// k values, separated and preceded by white space, now and then junk, now and
	// then two numbers run together.
	std::string values(uint32_t k)
	{
		std::string s;
		if (chance(30))
			s += space();
		for (uint32_t i = 0; i < k; i++) {
			if (chance(3))
				s += junk();
			s += number(below(1001));
			if (!chance(3))
				s += space();
		}
		if (chance(10))
			s += junk() + number(7);
		return s;
	}

	// A count from -5 to a little beyond span, now and then cap or just past it or
	// one of the large ones, now and then none at all: empty, white space or junk.
	std::string count(int32_t cap, int32_t span)
	{
		std::string s;
		if (chance(20))
			s += space();
		switch (below(25)) {
		case 0: return s;
		case 1: return s + junk() + "3";
		case 2: return s + std::vector<std::string>{"2147483647", "99999999999", "-99999999999", "-2147483648"}[below(4)];
		case 3: return s + std::to_string(cap + int32_t(below(3)));
		default: break;
		}
		long long n = long(below(uint32_t(span) + 16)) - 5;
		switch (below(6)) {
		case 0: return s + "+" + std::to_string(n);
		case 1: return s + (n < 0 ? "-00" + std::to_string(-n) : "00" + std::to_string(n));
		default: return s + std::to_string(n);
		}
	}
};

// --- Running and comparing -------------------------------------------------------

std::string escaped(const std::string& s)
{
	std::ostringstream o;
	for (char ch : s.substr(0, 400)) {
		unsigned char c = static_cast<unsigned char>(ch);
		switch (c) {
		case '\n': o << "\\n"; break;
		case '\r': o << "\\r"; break;
		case '\t': o << "\\t"; break;
		case '\v': o << "\\v"; break;
		case '\f': o << "\\f"; break;
		case '\\': o << "\\\\"; break;
		case '"': o << "\\\""; break;
		default:
			if (c < 0x20 || c >= 0x7f) {
				const char* hex = "0123456789abcdef";
				o << "\\x" << hex[c >> 4] << hex[c & 15];
			} else {
				o << ch;
			}
		}
	}
	if (s.size() > 400)
		o << "... (" << s.size() << " bytes)";
	return "\"" + o.str() + "\"";
}

std::string shown(const Expect& e)
{
	std::string s = "  stdout " + escaped(e.out) + "\n  stderr " + escaped(e.err) + "\n  status " +
	                std::to_string(e.status) + "\n";
	if (e.sorted)
		s += "  sorted.txt " + escaped(*e.sorted) + "\n";
	return s;
}

bool same(const Expect& a, const Expect& b)
{
	return a.out == b.out && a.err == b.err && a.status == b.status && a.sorted == b.sorted;
}

std::vector<std::string> listing(const fs::path& dir)
{
	std::vector<std::string> v;
	for (const auto& e : fs::directory_iterator(dir))
		v.push_back(e.path().filename().string());
	std::sort(v.begin(), v.end());
	return v;
}

class Model : public Sandbox, public ::testing::WithParamInterface<int> {
protected:
	std::mt19937 seeded(uint32_t salt) { return std::mt19937(salt * 1000u + uint32_t(GetParam())); }
};

const int batches = 4;
const int runs = 500;

TEST_P(Model, Ordercon)
{
	Gen g{seeded(1)};
	for (int k = 0; k < runs; k++) {
		std::string in = g.count(31, 31);
		if (!g.chance(5))
			in += g.space() + g.values(g.below(40));
		Expect want = ordercon(in);
		Result r = run("ordercon", in);
		Expect got{r.out, r.err, r.status, {}};
		if (!same(want, got) || !listing(dir).empty()) {
			ADD_FAILURE() << "run " << k << ", standard input " << escaped(in) << "\nthe model:\n"
				      << shown(want) << "ordercon:\n"
				      << shown(got) << "  files left: " << listing(dir).size();
			return;
		}
	}
}

TEST_P(Model, Orderdisk)
{
	Gen g{seeded(2)};
	for (int k = 0; k < runs; k++) {
		std::string in = g.count(131071, g.chance(2) ? 131071 : 40);
		if (g.chance(30))
			in += g.space() + g.values(g.below(4));
		std::optional<std::string> file;
		if (!g.chance(8))
			file = g.values(g.below(45));
		fs::remove(data());
		if (file)
			spit(data(), *file);
		// A stale result file, which every run must empty or replace.
		spit(sorted(), "stale\n");

		Expect want = orderdisk(in, file);
		Result r = run("orderdisk", in);
		Expect got{r.out, r.err, r.status, {}};
		if (fs::exists(sorted()))
			got.sorted = slurp(sorted());
		std::vector<std::string> files = listing(dir);
		std::vector<std::string> wantfiles = file ? std::vector<std::string>{"rdata.txt", "sorted.txt"}
		                                          : std::vector<std::string>{"sorted.txt"};
		bool kept = !file || slurp(data()) == *file;
		if (!same(want, got) || files != wantfiles || !kept) {
			ADD_FAILURE() << "run " << k << ", standard input " << escaped(in) << ", rdata.txt "
				      << (file ? escaped(*file) : "absent") << "\nthe model:\n"
				      << shown(want)
				      << "orderdisk:\n"
				      << shown(got) << "  rdata.txt " << (kept ? "unchanged" : "changed")
				      << ", " << files.size() << " files in the folder";
			return;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Batch, Model, ::testing::Range(0, batches));

}  // namespace
}  // namespace e2e
