// measured_run [--data-limit KIB] --peak-file PATH -- PROGRAM ARGS...
//
// Runs PROGRAM as a child of this small process and writes the child's peak
// resident set (KiB) to PATH.  The test process cannot measure its own
// children: a child it spawns starts from the test's address space, whose
// peak the kernel carries over into the child's, so the child is started
// from here, where there is next to nothing to carry over.  With
// --data-limit the child runs under that RLIMIT_DATA.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    long limitKiB = 0;
    const char *peakFile = nullptr;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--data-limit") == 0 && i + 1 < argc) {
            limitKiB = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--peak-file") == 0 && i + 1 < argc) {
            peakFile = argv[++i];
        } else {
            std::fprintf(stderr, "measured_run: bad argument %s\n", argv[i]);
            return 125;
        }
    }
    if (i + 1 >= argc || !peakFile) {
        std::fprintf(stderr, "usage: measured_run [--data-limit KIB] --peak-file PATH -- PROGRAM ARGS...\n");
        return 125;
    }
    const pid_t pid = fork();
    if (pid < 0) return 125;
    if (pid == 0) {
        if (limitKiB > 0) {
            const struct rlimit limit = {static_cast<rlim_t>(limitKiB) * 1024, static_cast<rlim_t>(limitKiB) * 1024};
            if (setrlimit(RLIMIT_DATA, &limit) != 0) _exit(125);
        }
        execv(argv[i + 1], argv + i + 1);
        std::fprintf(stderr, "measured_run: cannot run %s: %s\n", argv[i + 1], std::strerror(errno));
        _exit(126);
    }
    int status = 0;
    struct rusage usage = {};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return 125;
    }
    std::FILE *f = std::fopen(peakFile, "w");
    if (!f || std::fprintf(f, "%ld\n", usage.ru_maxrss) < 0 || std::fclose(f) != 0) return 125;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
