// Runs fitplane as a child process and reads what it printed.
#ifndef FITPLANE_TEST_RUN_FITPLANE_H
#define FITPLANE_TEST_RUN_FITPLANE_H

#include <string>
#include <vector>

namespace fitplane_test {

// A directory of its own for each test process, removed afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Writes bytes to the named file and returns its path.
    std::string write(const std::string &name, const std::string &bytes) const;

private:
    std::string path_;
};

struct Outcome {
    int status = -1;  // exit status; 128 + signal number if killed
    bool exited = false;
    std::string out;
    std::string err;
    long peakRssKiB = 0;  // the child's peak resident set, when measured
};

struct RunOptions {
    std::string stdinBytes;        // standard input of the child
    bool keepLoaderPath = true;    // false: LD_LIBRARY_PATH removed from its environment
    std::string program;           // empty: the fitplane of this build
    std::string workingDirectory;  // empty: this process's
    bool measurePeak = false;      // fill in Outcome::peakRssKiB
    long dataLimitKiB = 0;         // not 0: the child's RLIMIT_DATA (heap and private writable mappings)
};

Outcome runFitplane(const ScratchDir &scratch, const std::vector<std::string> &args, const RunOptions &options = {});

// fitplane's three output lines, read back to the doubles they print.
struct Report {
    double plane[4];
    unsigned long long points;
    double rms;
};

// False unless out is exactly the three lines in the documented format.
bool parseReport(const std::string &out, Report &report);

std::string readFile(const std::string &path);

}  // namespace fitplane_test

#endif  // FITPLANE_TEST_RUN_FITPLANE_H
