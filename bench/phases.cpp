// phases: runs a program built with bench/marks.cpp, with this program's standard
// input, and prints the marks it reports with the clock read just before the
// program was started and just after it was reaped, as "spawn=NS reaped=NS" then
// the program's own line, in ns of CLOCK_MONOTONIC. The start is thus everything
// from the fork to the program's main, the exit everything after its last close.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>

static unsigned long long now()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (unsigned long long)t.tv_sec * 1000000000u + (unsigned long long)t.tv_nsec;
}

int main(int argc, char** argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: phases program [argument ...]\n");
		return 2;
	}
	int marks[2];
	if (pipe(marks) != 0) {
		perror("phases: pipe");
		return 1;
	}
	unsigned long long spawn = now();
	pid_t pid = fork();
	if (pid < 0) {
		perror("phases: fork");
		return 1;
	}
	if (pid == 0) {
		dup2(marks[1], 2);
		close(marks[0]);
		close(marks[1]);
		execvp(argv[1], argv + 1);
		_exit(127);
	}
	int status = 0;
	if (waitpid(pid, &status, 0) < 0) {
		perror("phases: wait");
		return 1;
	}
	unsigned long long reaped = now();
	close(marks[1]);
	// The line is far shorter than a pipe holds, so the program never waited on it.
	char line[1024];
	ssize_t k = read(marks[0], line, sizeof line - 1);
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || k <= 0) {
		fprintf(stderr, "phases: %s did not exit with status 0 and its marks\n", argv[1]);
		return 1;
	}
	line[k] = '\0';
	printf("spawn=%llu reaped=%llu %s", spawn, reaped, line);
	return 0;
}
