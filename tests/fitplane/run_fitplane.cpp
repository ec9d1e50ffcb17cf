#include "run_fitplane.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "example_paths.h"

extern char **environ;

namespace fitplane_test {

ScratchDir::ScratchDir()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fitplane-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::write(const std::string &name, const std::string &bytes) const
{
    const std::string p = file(name);
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + p);
    return p;
}

std::string readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

Outcome runFitplane(const ScratchDir &scratch, const std::vector<std::string> &args, const RunOptions &options)
{
    const std::string in = scratch.write(".stdin", options.stdinBytes);
    const std::string out = scratch.file(".stdout");
    const std::string err = scratch.file(".stderr");

    std::vector<std::string> argv = kEmulator;
    const std::string peakFile = scratch.file(".peak");
    const bool measured = options.measurePeak || options.dataLimitKiB > 0;
    if (measured) {
        argv.insert(argv.begin(), {kMeasuredRun, "--data-limit", std::to_string(options.dataLimitKiB), "--peak-file",
                                   peakFile, "--"});
    }
    argv.push_back(options.program.empty() ? kFitplane : options.program);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> cargv;
    for (std::string &a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    std::vector<char *> cenv;
    for (char **e = environ; *e; ++e) {
        if (!options.keepLoaderPath && std::strncmp(*e, "LD_LIBRARY_PATH=", 16) == 0) continue;
        cenv.push_back(*e);
    }
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawn has no portable chdir action; the test process is single
    // threaded, so it steps into the directory for the spawn and back out.
    std::string previous;
    if (!options.workingDirectory.empty()) {
        previous = std::filesystem::current_path().string();
        std::filesystem::current_path(options.workingDirectory);
    }
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (!previous.empty()) std::filesystem::current_path(previous);
    if (rc != 0) throw std::runtime_error("posix_spawn " + argv[0] + ": " + std::strerror(rc));

    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid: " + std::string(std::strerror(errno)));
    }
    Outcome r;
    if (measured) r.peakRssKiB = std::atol(readFile(peakFile).c_str());
    r.exited = WIFEXITED(wstatus);
    r.status = r.exited ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

namespace {

// One line "<label> <numbers>\n" with exactly count numbers that strtod reads
// whole; advances pos past the line.
bool readLine(const std::string &out, std::size_t &pos, const std::string &label, int count, double *values)
{
    if (out.compare(pos, label.size(), label) != 0) return false;
    std::size_t nl = out.find('\n', pos);
    if (nl == std::string::npos) return false;
    std::string rest = out.substr(pos + label.size(), nl - pos - label.size());
    pos = nl + 1;
    const char *s = rest.c_str();
    for (int i = 0; i < count; ++i) {
        if (*s != ' ') return false;
        ++s;
        char *end = nullptr;
        values[i] = std::strtod(s, &end);
        if (end == s) return false;
        s = end;
    }
    return *s == '\0';
}

}  // namespace

bool parseReport(const std::string &out, Report &report)
{
    std::size_t pos = 0;
    double points = 0;
    if (!readLine(out, pos, "plane:", 4, report.plane)) return false;
    if (!readLine(out, pos, "points:", 1, &points)) return false;
    if (!readLine(out, pos, "rms distance:", 1, &report.rms)) return false;
    report.points = static_cast<unsigned long long>(points);
    return pos == out.size() && static_cast<double>(report.points) == points;
}

}  // namespace fitplane_test
