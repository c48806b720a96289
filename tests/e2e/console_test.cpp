// A line typed at a console with more than a program reads: the rest of that line is
// dropped with the program, as a Linux terminal drops it with the program's input
// buffer, and the lines typed after it stay for the shell; and the key that ends
// the input early, after which the shell still reads on. Each program runs under
// the shell of its system at a pseudo-terminal (wine's cmd makes it a Windows
// console), and the shell then shows the program's exit status, reads one more
// line and shows it in brackets.

#include "harness.h"

#include <termios.h>
#include <unistd.h>

namespace e2e {
namespace {

struct Typed {
	const char* name;
	const char* prog;
	const char* line;                // typed first, with more than prog reads
	bool end;                        // the input ended after it: Ctrl-Z Enter on Windows, Ctrl-D on Linux
	std::vector<std::string> shown;  // what prog and the shell show, typing left out
};

const Typed typed[] = {
	{"OrderconMoreValues", "ordercon", "2 5 7 9", false, {"5", "7", "status 0", "[next]"}},
	{"OrderconCountAbove", "ordercon", "40 1 2", false, {"ordercon: count 40 is more than the 31 values that fit", "status 1", "[next]"}},
	{"OrderconInputEnded", "ordercon", "3 1", true, {"0", "0", "1", "status 0", "[next]"}},
	{"NumgenAfterCount", "numgen", "3 9", false, {"status 0", "[next]"}},
	{"OrderdiskAfterCount", "orderdisk", "0 9", false, {"status 0", "[next]"}},
};

void PrintTo(const Typed& t, std::ostream* os) { *os << t.name; }

// The lines a terminal shows, without its control sequences (ESC [ ... letter,
// ESC ] ... BEL), carriage returns or empty lines. wine's console moves the
// cursor over a blank (ESC [ n C) rather than writing it: that is n blanks.
std::vector<std::string> shownlines(const std::string& screen)
{
	std::vector<std::string> v;
	std::string line;
	for (size_t i = 0; i < screen.size(); i++) {
		char c = screen[i];
		if (c == '\x1b' && i + 1 < screen.size() && screen[i + 1] == '[') {
			size_t from = i + 2;
			i = from;
			while (i < screen.size() && !(screen[i] >= '@' && screen[i] <= '~'))
				i++;
			if (i < screen.size() && screen[i] == 'C')
				line.append(i > from ? size_t(std::stoul(screen.substr(from, i - from))) : 1, ' ');
		} else if (c == '\x1b' && i + 1 < screen.size() && screen[i + 1] == ']') {
			while (i < screen.size() && screen[i] != '\a')
				i++;
		} else if (c == '\n') {
			if (!line.empty())
				v.push_back(line);
			line.clear();
		} else if (c != '\r') {
			line += c;
		}
	}
	if (!line.empty())
		v.push_back(line);
	return v;
}

class Console : public Sandbox, public ::testing::WithParamInterface<Typed> {};

TEST_P(Console, RestOfATypedLineIsDropped)
{
	const Typed& t = GetParam();
	spit(data(), four);
	Options o;
	o.console = true;
	Child c = windows()
	                  ? startsys({"cmd", "/v:on", "/c", sysname(t.prog) + " & echo status !errorlevel!& set /p x=& echo [!x!]"}, dir, o)
	                  : startsys({"/bin/sh", "-c", command(t.prog) + "; echo status $?; read x; echo \"[$x]\""}, dir, o);
	// Typed once the terminal is ready: wine's console takes it out of the
	// line discipline's canonical mode, which would otherwise take in the typing
	// before the console has started.
	if (windows()) {
		termios tio;
		ASSERT_TRUE(until([&] { return tcgetattr(c.in, &tio) == 0 && !(tio.c_lflag & ICANON); }))
			<< "wine's console never took the terminal";
	}
	// A terminal's Enter is a carriage return, which it hands on as a line feed.
	// Ctrl-Z is the terminal's key to stop a job, until the console is given it.
	std::string keys = std::string(t.line) + "\r";
	if (t.end && windows()) {
		termios tio;
		ASSERT_EQ(tcgetattr(c.in, &tio), 0);
		tio.c_cc[VSUSP] = _POSIX_VDISABLE;
		ASSERT_EQ(tcsetattr(c.in, TCSANOW, &tio), 0);
		keys += "\x1a\r";
	} else if (t.end) {
		keys += "\x04";
	}
	keys += "next\r";
	ASSERT_EQ(write(c.in, keys.data(), keys.size()), ssize_t(keys.size()));
	Result r = wait(c, "");
	std::vector<std::string> shown;
	for (const std::string& l : shownlines(r.out))
		if (l != t.line && l != "next" && l != "^Z" && l != "^D")
			shown.push_back(l);
	// A Windows console ends the input at a Ctrl-Z that begins a read, and keeps
	// the rest of its line, the line end, for the next reader: the shell reads an
	// empty line (cmd runs no command), and nothing after the end is read by the
	// program to drop it, as a read there would wait for another line.
	std::vector<std::string> want = t.shown;
	if (t.end && windows())
		want.back() = "[]";
	EXPECT_EQ(shown, want) << "the terminal showed: " << r.out;
}

INSTANTIATE_TEST_SUITE_P(Lines, Console, ::testing::ValuesIn(typed), named);

}  // namespace
}  // namespace e2e
