// replay: the main of a fuzz target built without libFuzzer. It runs the target's
// LLVMFuzzerTestOneInput once on every file in the folders (or on the files) named
// on the command line, in name order, as libFuzzer runs a corpus: each input in a
// buffer of exactly its size, so that a read past its end is caught where the
// sanitizers are on. The target aborts at the first input that trips one of its
// checks; the name of each input is printed before it runs, so the last name
// printed is the one to repeat. Fails, too, where a folder cannot be read or the
// arguments name no input at all: a corpus that runs nothing tests nothing.
//   replay_reader fuzz/corpus/reader

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& why)
{
	fprintf(stderr, "replay: %s: %s\n", what.c_str(), why.c_str());
	exit(1);
}

// The regular files of a folder in name order, or the one file named.
std::vector<fs::path> inputs(const fs::path& arg)
{
	std::error_code ec;
	if (!fs::is_directory(arg, ec))
		return {arg};
	std::vector<fs::path> files;
	for (fs::directory_iterator it(arg, ec), end; !ec && it != end; it.increment(ec))
		if (it->is_regular_file())
			files.push_back(it->path());
	if (ec)
		fail(arg.string(), ec.message());
	std::sort(files.begin(), files.end());
	return files;
}

void run(const fs::path& file)
{
	std::ifstream in(file, std::ios::binary);
	if (!in)
		fail(file.string(), "cannot open");
	std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	if (in.bad())
		fail(file.string(), "cannot read");
	std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
	std::copy(bytes.begin(), bytes.end(), data.get());
	printf("%s (%zu bytes)\n", file.string().c_str(), bytes.size());
	fflush(stdout);
	LLVMFuzzerTestOneInput(data.get(), bytes.size());
}

}  // namespace

int main(int argc, char** argv)
{
	size_t k = 0;
	for (int i = 1; i < argc; i++)
		for (const fs::path& f : inputs(argv[i])) {
			run(f);
			k++;
		}
	if (k == 0)
		fail("no inputs", "name a corpus folder or files");
	printf("replay: %zu inputs, no finding\n", k);
	return 0;
}
