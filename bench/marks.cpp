// marks: the calls that divide a run of orderdisk or numgen into its phases, timed.
// Linked only into the bench builds orderdisk_phases and numgen_phases, whose
// objects and libraries are those of the programs, with each call here routed to
// its wrapper by the linker (--wrap, bench/CMakeLists.txt) and on to the real one;
// this file holds the calls both programs make, diskmarks.cpp and genmarks.cpp
// each program's own. At exit the marks (marks.h) go to standard error as one
// line of name=value pairs; bench/phases.cpp runs the program and adds the times
// of its start and its end.
//
// The names are the linker's: C++ names as the Itanium ABI mangles them, the real
// call under __real_ and the wrapper under __wrap_.

#include "marks.h"

#include "files/files.h"

#include <cstdio>

marks m;

__attribute__((destructor)) static void report()
{
	fprintf(stderr,
	        "main=%llu opened=%llu counted=%llu loaded=%llu sorted=%llu formatted=%llu closed=%llu"
	        " read=%llu write=%llu draw=%llu\n",
	        (unsigned long long)m.main, (unsigned long long)m.opened, (unsigned long long)m.counted,
	        (unsigned long long)m.loaded, (unsigned long long)m.sorted, (unsigned long long)m.formatted,
	        (unsigned long long)m.closed, (unsigned long long)m.read, (unsigned long long)m.write,
	        (unsigned long long)m.draw);
}

extern "C" {
void __real__Z8prognamePKc(const char* name);
outfile __real__Z7openoutPKc(const char* name);
outfile __real__Z14openoutnotsamePKciS0_(const char* name, int in, const char* inname);
void __real__Z9leaverestv();
void __real__Z8closeoutP8_IO_FILEPKc(FILE* f, const char* name);
size_t __real_fwrite(const void* p, size_t size, size_t k, FILE* f);

// progname is each main's first call: the start ends there.
void __wrap__Z8prognamePKc(const char* name)
{
	m.main = now();
	__real__Z8prognamePKc(name);
}

// The opens end with the result file's: numgen's by openout, orderdisk's by
// openoutnotsame.
outfile __wrap__Z7openoutPKc(const char* name)
{
	outfile r = __real__Z7openoutPKc(name);
	m.opened = now();
	return r;
}

outfile __wrap__Z14openoutnotsamePKciS0_(const char* name, int in, const char* inname)
{
	outfile r = __real__Z14openoutnotsamePKciS0_(name, in, inname);
	m.opened = now();
	return r;
}

// The count read, and the rest of standard input left.
void __wrap__Z9leaverestv()
{
	__real__Z9leaverestv();
	m.counted = now();
}

// The flush of the stream's last bytes and the close.
void __wrap__Z8closeoutP8_IO_FILEPKc(FILE* f, const char* name)
{
	__real__Z8closeoutP8_IO_FILEPKc(f, name);
	m.closed = now();
}

// The writer's one call into the stream a batch of lines; a batch is larger than
// the stream's buffer, so the C library writes it on at once.
size_t __wrap_fwrite(const void* p, size_t size, size_t k, FILE* f)
{
	inside t(&m.write);
	return __real_fwrite(p, size, k, f);
}
}
