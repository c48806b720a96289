// peak: runs a command and prints its wall time in seconds and its peak resident
// memory in KiB, as "seconds KiB" on one line of standard output. run.sh uses it
// for the scaling table, so that the benchmarks need no GNU time.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: peak command [argument ...]\n");
		return 2;
	}
	auto t0 = std::chrono::steady_clock::now();
	pid_t pid = fork();
	if (pid < 0) {
		perror("peak: fork");
		return 1;
	}
	if (pid == 0) {
		execvp(argv[1], argv + 1);
		perror("peak: exec");
		_exit(127);
	}
	int status = 0;
	struct rusage ru = {};
	if (wait4(pid, &status, 0, &ru) < 0) {
		perror("peak: wait");
		return 1;
	}
	std::chrono::duration<double> t = std::chrono::steady_clock::now() - t0;
	printf("%.4f %ld\n", t.count(), long(ru.ru_maxrss));
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		fprintf(stderr, "peak: %s did not exit with status 0\n", argv[1]);
		return 1;
	}
	return 0;
}
