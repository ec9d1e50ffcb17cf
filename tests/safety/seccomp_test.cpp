// No system call: fits run in a child process under strict seccomp, where
// any system call other than read, write, exit and sigreturn kills the
// process with SIGKILL.  The child writes its planes to a pipe with a raw
// write and leaves with the exit system call itself (the C library's _exit
// uses exit_group, which strict mode does not allow).  The parent checks
// that the child exited normally and that its planes have the bits the
// parent computes.
//
// Strict mode kills only the thread that makes the call, so the child must
// be single-threaded; ThreadSanitizer runs a thread of its own in every
// process, so these tests are skipped under it, and under an emulator, whose
// own system calls would meet the sandbox.
#include <dirent.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "known_planes.h"
#include "loaded_library.h"
#if defined(PLANEFIT_TEST_BATCH)
#  include "planefit_batch.h"
#endif

#if defined(__SANITIZE_THREAD__)
#  define PLANEFIT_UNDER_TSAN 1
#elif defined(__has_feature)
#  if __has_feature(thread_sanitizer)
#    define PLANEFIT_UNDER_TSAN 1
#  endif
#endif

namespace {

using Plane = std::array<double, 4>;

struct Call {
    std::uint32_t vcount;
    const double *points;
    std::uint32_t vstride;
    const double *weights;
    std::uint32_t wstride;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Inputs that reach every part of the entry: the QL sweeps, the
// already-tridiagonal shortcut, the sort's exchanges, NaN propagation,
// a zero total weight and vcount 0.
const double *const kFour = kFirstExamplePoints;
const double *const kSix = kSixPoints;
const double kTies[] = {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 2, 0, 0, -2};
const double kWithNaN[] = {0, 0, 0, 1, kNaN, 0, 0, 1, 0};
const double kUnit[] = {1, 1, 1, 1, 1, 1};
const double kCancel[] = {1, -1, 1, -1};
const double kTiny[] = {
    -2 * 0x1p-528, 1 * 0x1p-528,  0, 1 * 0x1p-528,  1 * 0x1p-528,  2 * 0x1p-528, -1 * 0x1p-528, -1 * 0x1p-528, 0,
    -1 * 0x1p-528, -2 * 0x1p-528, 0, -2 * 0x1p-528, -1 * 0x1p-528, 2 * 0x1p-528, 2 * 0x1p-528,  -1 * 0x1p-528, 0};

const Call kCalls[] = {
    {4, kFour, 24, nullptr, 0},   {4, kFour, 24, kUnit, 8},      {6, kSix, 24, kUnit, 0},
    {6, kTies, 24, nullptr, 0},   {3, kWithNaN, 24, nullptr, 0}, {4, kFour, 24, kCancel, 8},
    {0, nullptr, 24, nullptr, 8}, {6, kTiny, 24, nullptr, 0},  // a subnormal scatter: the QL iteration runs out of
                                                               // sweeps
};
constexpr std::size_t kCallCount = sizeof kCalls / sizeof kCalls[0];

Plane fit(const Call &c)
{
    Plane p;
    planefit_test::loadedFit()(c.vcount, c.points, c.vstride, c.weights, c.wstride, p.data());
    return p;
}

enum class Child { Fits, MakesASystemCall };

struct Outcome {
    int status = 0;
    std::vector<Plane> planes;
};

int threadsOfThisProcess()
{
    DIR *d = opendir("/proc/self/task");
    if (!d) return -1;
    int n = 0;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

#if defined(PLANEFIT_TEST_BATCH)
// Each call again through the batch library (linked, so loaded before the
// fork), as a run of one set: the planes after the single call's.
constexpr std::size_t kPlanes = 2 * kCallCount;
#else
constexpr std::size_t kPlanes = kCallCount;
#endif

// Runs `what` in a forked child under strict seccomp and collects its output.
Outcome runSandboxed(Child what)
{
    planefit_test::FitFunction fitFn = planefit_test::loadedFit();  // dlopen before the fork
    std::vector<Plane> out(kPlanes);                                // allocated before the fork
    int fds[2];
    if (pipe(fds) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (threadsOfThisProcess() != 1) syscall(SYS_exit, 4);
        if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) syscall(SYS_exit, 2);
        // From here on every system call but read, write, exit and sigreturn is fatal.
        if (what == Child::MakesASystemCall) syscall(SYS_getpid);
        for (std::size_t k = 0; k < kCallCount; ++k) {
            const Call &c = kCalls[k];
            fitFn(c.vcount, c.points, c.vstride, c.weights, c.wstride, out[k].data());
        }
#if defined(PLANEFIT_TEST_BATCH)
        for (std::size_t k = 0; k < kCallCount; ++k) {
            const Call &c = kCalls[k];
            const std::uint32_t firsts[] = {0, c.vcount};
            getBestFitPlanes(1, firsts, nullptr, c.points, c.vstride, c.weights, c.wstride, out[kCallCount + k].data(),
                             32);
        }
#endif
        const char *p = reinterpret_cast<const char *>(out.data());
        std::size_t left = out.size() * sizeof(Plane);
        while (left > 0) {
            const long n = syscall(SYS_write, fds[1], p, left);
            if (n <= 0) syscall(SYS_exit, 3);
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        syscall(SYS_exit, 0);
    }
    close(fds[1]);
    Outcome o;
    std::vector<char> bytes;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    close(fds[0]);
    waitpid(pid, &o.status, 0);
    o.planes.resize(bytes.size() / sizeof(Plane));
    if (!o.planes.empty()) std::memcpy(o.planes.data(), bytes.data(), o.planes.size() * sizeof(Plane));
    return o;
}

#if defined(PLANEFIT_UNDER_TSAN)
#  define SKIP_WHERE_UNSOUND() GTEST_SKIP() << "ThreadSanitizer's own thread survives strict mode"
#elif defined(PLANEFIT_TEST_EMULATED)
#  define SKIP_WHERE_UNSOUND() GTEST_SKIP() << "the emulator makes system calls of its own"
#else
#  define SKIP_WHERE_UNSOUND() (void)0
#endif

TEST(NoSystemCall, FitsRunUnderStrictSeccomp)
{
    SKIP_WHERE_UNSOUND();
    std::vector<Plane> expected;
    for (const Call &c : kCalls) expected.push_back(fit(c));

    const Outcome o = runSandboxed(Child::Fits);
    ASSERT_TRUE(WIFEXITED(o.status)) << "child killed by signal " << (WIFSIGNALED(o.status) ? WTERMSIG(o.status) : 0)
                                     << " (SIGKILL means a system call)";
    ASSERT_EQ(0, WEXITSTATUS(o.status))
        << "2: strict mode unavailable, 3: the pipe failed, 4: the child has other threads";
    ASSERT_EQ(kPlanes, o.planes.size());
    for (std::size_t k = 0; k < kPlanes; ++k)
        EXPECT_SAME_PLANE(expected[k % kCallCount], o.planes[k])
            << (k < kCallCount ? "call " : "batch call ") << k % kCallCount;
}

// The sandbox is real: one system call in the child is its death.
TEST(NoSystemCall, SandboxKillsAChildThatMakesOne)
{
    SKIP_WHERE_UNSOUND();
    const Outcome o = runSandboxed(Child::MakesASystemCall);
    ASSERT_TRUE(WIFSIGNALED(o.status));
    EXPECT_EQ(SIGKILL, WTERMSIG(o.status));
    EXPECT_TRUE(o.planes.empty());
}

}  // namespace
