// ordercon: reads a count and that many numbers from standard input and writes
// them to standard output in ascending order, one per line.

#include "core/sort.h"
#include "fail/fail.h"
#include "files/files.h"
#include "numtext/numtext.h"

// 32 slots: slot 0 is never used, so 31 values fit.
const int32_t cap = 31;
int32_t d[cap + 1];
int32_t n;

int main()
{
	progname("ordercon");
	keepstd();
	readcount(&n, cap);
	for (int32_t i = 1; i <= n; i++)
		readstdin(&d[i]);
	leaverest();
	quicksort(1, n);
	writenums(stdout, "standard output", d + 1, n);
	closeout(stdout, "standard output");
	return 0;
}
