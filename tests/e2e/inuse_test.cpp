// Files in use by another run: two runs at once in one folder. Each program holds
// the file it writes, and orderdisk holds rdata.txt against writers as well, from
// before it empties anything to its end: whenever the second run starts, each run
// either does its whole job or fails at once with the one line, having emptied
// nothing, and the folder ends as the runs that succeeded would have left it one
// after the other.

#include "harness.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

struct Pair {
	const char* name;
	const char* first;  // started first
	int32_t n1;
	const char* second;  // started while the first waits or runs
	int32_t n2;
};

const Pair pairs[] = {
	{"TwoOrderdisk", "orderdisk", 131071, "orderdisk", 10},
	{"TwoNumgen", "numgen", 1000000, "numgen", 5},
	{"NumgenWhileOrderdiskReads", "orderdisk", 131071, "numgen", 5},
	{"OrderdiskWhileNumgenWrites", "numgen", 1000000, "orderdisk", 10},
};

void PrintTo(const Pair& p, std::ostream* os) { *os << p.name; }

bool isnumgen(const std::string& prog) { return prog == "numgen"; }

// The line of prog when the other run holds what it needs: two orderdisk runs meet
// at sorted.txt, every other pair at rdata.txt.
std::string inuse(const std::string& prog, const std::string& other)
{
	std::string file = !isnumgen(prog) && !isnumgen(other) ? "sorted.txt" : "rdata.txt";
	return prog + ": " + file + " is in use by another run\n";
}

// What a run of orderdisk with count n leaves in sorted.txt, from data.
std::string sortedof(const std::string& data, int32_t n)
{
	std::vector<int64_t> v = values(data);
	v.resize(size_t(n), 0);
	std::sort(v.begin(), v.end());
	return lines(v);
}

// The two files: what they hold, or nullopt where a run wrote what cannot be known.
struct Files {
	std::optional<std::string> data, sorted;
};

// Whether a file lock that another open file holds on p stops an exclusive one.
bool locked(const fs::path& p)
{
	int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
	bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
	if (fd >= 0)
		close(fd);
	return held;
}

class InUse : public Sandbox, public ::testing::WithParamInterface<Pair> {
protected:
	void SetUp() override
	{
		Sandbox::SetUp();
		std::mt19937 rng(5);
		std::vector<int64_t> v;
		for (int i = 0; i < 131071; i++)
			v.push_back(int32_t(rng()));
		before = {lines(v), "old\n"};
	}

	void reset()
	{
		spit(data(), *before.data);
		spit(sorted(), *before.sorted);
	}

	// Expects each run to have done its job or to have failed with its line, and
	// the files to be what the runs that succeeded leave, in one order or the other.
	void expect_serial(const Pair& p, const Result& r1, const Result& r2)
	{
		struct Run {
			std::string prog;
			int32_t n;
			bool ok;
		};
		const Run runs[] = {{p.first, p.n1, r1.status == 0}, {p.second, p.n2, r2.status == 0}};
		if (runs[0].ok)
			expect_success(r1);
		else
			expect_failure(r1, inuse(p.first, p.second));
		if (runs[1].ok)
			expect_success(r2);
		else
			expect_failure(r2, inuse(p.second, p.first));
		EXPECT_TRUE(runs[0].ok || runs[1].ok) << "both runs failed";

		std::string data = slurp(this->data()), sorted = slurp(this->sorted());
		// numgen writes values no one can foresee: a file of exactly its count of
		// them, in the written form, is the one it wrote.
		std::vector<int64_t> v = values(data);
		int64_t generated = lines(v) == data ? int64_t(v.size()) : -1;
		bool serial = false;
		for (int order : {0, 1}) {
			Files f = before;
			for (int k : {order, 1 - order}) {
				const Run& r = runs[k];
				if (!r.ok)
					continue;
				if (isnumgen(r.prog))
					f.data = generated == r.n ? std::optional<std::string>(data) : std::nullopt;
				else
					f.sorted = f.data ? std::optional<std::string>(sortedof(*f.data, r.n)) : std::nullopt;
			}
			serial = serial || (f.data == data && f.sorted == sorted);
		}
		EXPECT_TRUE(serial) << "the files are not what the runs that succeeded leave one after the other: "
				    << "rdata.txt has " << v.size() << " numbers, sorted.txt " << sorted.size() << " bytes";
	}

	Files before;
};

// The first run waits for its count, its files open and held; the second, started
// then, must fail at once, and the first, given its count afterwards, finishes
// undisturbed.
TEST_P(InUse, SecondRunWhileTheFirstWaits)
{
	const Pair& p = GetParam();
	reset();
	Child first = start(p.first, dir);
	// It empties the file it writes once it holds both of its files.
	fs::path out = isnumgen(p.first) ? data() : sorted();
	ASSERT_TRUE(until([&] { return fs::file_size(out) == 0; }));
	// wine keeps a Windows program's share modes to itself; there the second run's
	// failure is what shows them.
	if (!windows()) {
		EXPECT_TRUE(locked(data()));
		EXPECT_TRUE(isnumgen(p.first) || locked(sorted()));
	}

	Result second = run(p.second, std::to_string(p.n2));
	expect_failure(second, inuse(p.second, p.first));
	EXPECT_EQ(slurp(data()), isnumgen(p.first) ? "" : *before.data);
	EXPECT_EQ(slurp(sorted()), isnumgen(p.first) ? *before.sorted : "");

	Result r = wait(first, std::to_string(p.n1));
	expect_success(r);
	expect_serial(p, r, second);
}

// The second run's start moved across the whole of the first, given its count at
// once, from the same moment to past its end.
TEST_P(InUse, SecondRunAcrossTheFirst)
{
	const Pair& p = GetParam();
	const std::string count = std::to_string(p.n1);
	reset();
	auto t = std::chrono::steady_clock::now();
	expect_success(run(p.first, count));
	auto alone = std::chrono::steady_clock::now() - t;

	const int steps = 12;
	for (int k = 0; k <= steps + 2; k++) {
		SCOPED_TRACE("second run started at " + std::to_string(k) + "/" + std::to_string(steps) +
		             " of the first's time alone");
		reset();
		Child first = start(p.first, dir);
		ASSERT_EQ(write(first.in, count.data(), count.size()), ssize_t(count.size()));
		close(first.in);
		first.in = -1;
		std::this_thread::sleep_for(alone * k / steps);
		Result second = run(p.second, std::to_string(p.n2));
		Result r = wait(first, "");
		expect_serial(p, r, second);
	}
}

INSTANTIATE_TEST_SUITE_P(Pairs, InUse, ::testing::ValuesIn(pairs), named);

// A file held by a program that is no run: on Windows, one open with a share mode
// that refuses this run's open, as an editor or Excel holds a file. wine's cmd
// holds the file it sends the output of set /p to, with write access, until a
// line arrives; the run must name another program, empty nothing, and succeed
// once the holder has ended.
struct Held {
	const char* name;
	const char* prog;
	const char* file;
};

const Held helds[] = {
	{"NumgenRdata", "numgen", "rdata.txt"},
	{"OrderdiskRdata", "orderdisk", "rdata.txt"},
	{"OrderdiskSorted", "orderdisk", "sorted.txt"},
};

void PrintTo(const Held& h, std::ostream* os) { *os << h.name; }

class HeldByProgram : public Sandbox, public ::testing::WithParamInterface<Held> {};

TEST_P(HeldByProgram, NamesAnotherProgram)
{
	if (!windows())
		GTEST_SKIP() << "only Windows has share modes that any program sets; flock locks are taken by runs alone";
	const Held& h = GetParam();
	const std::string other = h.file == std::string("rdata.txt") ? "sorted.txt" : "rdata.txt";
	spit(dir / other, four);
	Child holder = startsys({"cmd", "/c", std::string("set /p x= > ") + h.file}, dir);
	ASSERT_TRUE(until([&] { return fs::exists(dir / h.file); }));
	Result r = run(h.prog, "4");
	expect_failure(r, std::string(h.prog) + ": " + h.file + " is in use by another program\n");
	EXPECT_EQ(slurp(dir / other), four);

	expect_success(wait(holder, "ended\r\n"));
	spit(data(), four);
	expect_success(run(h.prog, "4"));
}

INSTANTIATE_TEST_SUITE_P(Files, HeldByProgram, ::testing::ValuesIn(helds), named);

}  // namespace
}  // namespace e2e
