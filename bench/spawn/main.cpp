// velutra-bench-spawn OUT PROGRAM [ARG...]
// Runs PROGRAM as a grandchild of a process this small, so that its peak resident size is its own: a child
// started by posix_spawn (or forked) from the large benchmark inherits the benchmark's high-water mark at exec.
// Writes "<ru_maxrss KiB> <raw wait status>" to OUT and exits 0 once the program has ended.
#include <cerrno>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: velutra-bench-spawn OUT PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return 2;
    }
    if (pid == 0) {
        execv(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("wait4");
            return 2;
        }
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out || std::fprintf(out, "%ld %d\n", usage.ru_maxrss, status) < 0 || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    return 0;
}
