#include "normals_mode.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

// mingw-w64's "win32" thread model (before gcc 13) has no std::thread: there
// the run shows no progress line.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#  define FITPLANE_NO_THREADS 1
#else
#  include <atomic>
#  include <chrono>
#  include <condition_variable>
#  include <mutex>
#  include <thread>
#endif

#include "library_loader.h"

#ifdef _WIN32
#  include <io.h>
#  define FITPLANE_ISATTY _isatty
#  define FITPLANE_FILENO _fileno
#else
#  include <unistd.h>
#  define FITPLANE_ISATTY isatty
#  define FITPLANE_FILENO fileno
#endif

namespace fitplane {

namespace {

constexpr int kOk = 0, kBadInput = 1, kNoLibrary = 2;

int usageError(const std::string &message)
{
    std::fprintf(stderr, "fitplane: %s (see fitplane --help)\n", message.c_str());
    return kBadInput;
}

bool isTerminal(std::FILE *stream) { return FITPLANE_ISATTY(FITPLANE_FILENO(stream)) != 0; }

// "--name VALUE" or "--name=VALUE" at argv[i]: NotThis, or Taken with value
// (i moved past it), or Bad when the value is missing.
NormalsMode::Parsed valueOption(const char *name, int argc, char **argv, int &i, std::string &value, std::string &error)
{
    const std::string arg = argv[i];
    const std::string prefix = std::string(name) + "=";
    if (arg == name) {
        if (i + 1 == argc) {
            error = std::string(name) + " needs a value";
            return NormalsMode::Parsed::Bad;
        }
        value = argv[++i];
    } else if (arg.rfind(prefix, 0) == 0) {
        value = arg.substr(prefix.size());
    } else {
        return NormalsMode::Parsed::NotThis;
    }
    return NormalsMode::Parsed::Taken;
}

// The whole of text as one finite double; false otherwise.
bool finiteNumber(const std::string &text, double &out)
{
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char *end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(out);
}

#ifdef FITPLANE_NO_THREADS
class Progress {
public:
    explicit Progress(std::uint64_t) {}
    void writing(std::uint64_t) {}
};
#else
// Reports, on a terminal only, what a run of more than a second is doing:
// one line on standard error, rewritten in place, and ended when the run is.
class Progress {
public:
    explicit Progress(std::uint64_t points) : points_(points)
    {
        if (isTerminal(stderr)) thread_ = std::thread([this] { loop(); });
    }
    ~Progress()
    {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // Phase 0: the search and the fits (one library call, no fraction to
    // show); phase 1: writing, with the share of the rows written.
    void writing(std::uint64_t rows)
    {
        written_.store(rows, std::memory_order_relaxed);
        phase_.store(1);
    }

private:
    void loop()
    {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(mutex_);
        bool shown = false;
        while (!wake_.wait_for(lock, shown ? std::chrono::milliseconds(250) : std::chrono::seconds(1),
                               [this] { return done_; })) {
            show(start, false);
            shown = true;
        }
        if (shown) show(start, true);
    }
    void show(std::chrono::steady_clock::time_point start, bool last)
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        char what[64];
        if (last) {
            std::snprintf(what, sizeof what, "done");
        } else if (phase_.load() == 0) {
            std::snprintf(what, sizeof what, "searching and fitting");
        } else {
            const double share =
                points_ ? 100.0 * double(written_.load(std::memory_order_relaxed)) / double(points_) : 100.0;
            std::snprintf(what, sizeof what, "writing, %3.0f %%", share);
        }
        std::fprintf(stderr, "\rfitplane: normals of %llu points: %-24s %6.1f s%s",
                     static_cast<unsigned long long>(points_), what, seconds, last ? "\n" : "");
        std::fflush(stderr);
    }

    std::uint64_t points_;
    std::atomic<int> phase_{0};
    std::atomic<std::uint64_t> written_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};
#endif

bool hostIsLittleEndian()
{
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// A double's 8 bytes in little-endian order, whatever the host's.
void putLittleEndian(double value, bool little, unsigned char *out)
{
    std::memcpy(out, &value, 8);
    if (!little) {
        for (int b = 0; b < 4; ++b) std::swap(out[b], out[7 - b]);
    }
}

std::string describeRadius(double radius)
{
    if (std::isinf(radius)) return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", radius);
    return text;
}

}  // namespace

NormalsMode::Parsed NormalsMode::parse(int argc, char **argv, int &i, std::string &error)
{
    std::string value;
    Parsed p = valueOption("--normals", argc, argv, i, value, error);
    if (p == Parsed::Taken) {
        // A plain decimal count: strtoul would take "-1", "+5" and " 5".
        const bool digits =
            !value.empty() && value.size() <= 10 && value.find_first_not_of("0123456789") == std::string::npos;
        const unsigned long long k = digits ? std::strtoull(value.c_str(), nullptr, 10) : 0;
        if (k == 0 || k > UINT32_MAX) {
            error = "--normals " + value + ": K must be a whole number of neighbours from 1 to 4294967295";
            return Parsed::Bad;
        }
        k_ = static_cast<std::uint32_t>(k);
        requested_ = true;
    }
    if (p != Parsed::NotThis) return p;
    p = valueOption("--radius", argc, argv, i, value, error);
    if (p == Parsed::Taken) {
        if (!finiteNumber(value, radius_) || radius_ < 0) {
            error = "--radius " + value + ": R must be a finite distance, 0 or more";
            return Parsed::Bad;
        }
        anyOption_ = true;
    }
    if (p != Parsed::NotThis) return p;
    p = valueOption("--viewpoint", argc, argv, i, value, error);
    if (p == Parsed::Taken) {
        const std::size_t a = value.find(','), b = a == std::string::npos ? a : value.find(',', a + 1);
        if (b == std::string::npos || value.find(',', b + 1) != std::string::npos ||
            !finiteNumber(value.substr(0, a), viewpoint_[0]) ||
            !finiteNumber(value.substr(a + 1, b - a - 1), viewpoint_[1]) ||
            !finiteNumber(value.substr(b + 1), viewpoint_[2])) {
            error = "--viewpoint " + value + ": give three finite numbers X,Y,Z separated by commas";
            return Parsed::Bad;
        }
        hasViewpoint_ = true;
        anyOption_ = true;
    }
    if (p != Parsed::NotThis) return p;
    if (std::strcmp(argv[i], "--ascii") == 0) {
        ascii_ = true;
        anyOption_ = true;
        return Parsed::Taken;
    }
    return Parsed::NotThis;
}

bool NormalsMode::requested() const { return requested_ || anyOption_; }

int NormalsMode::run(const std::string &path, const ReadOptions &options, const Reader &read) const
{
    if (!requested_) return usageError("--radius, --viewpoint and --ascii go with --normals K");
    if (!options.weights.empty()) return usageError("--normals fits each neighbourhood without weights: no --weights");
    if (!options.by.empty()) return usageError("--normals and --by do not go together");
    if (!ascii_ && isTerminal(stdout)) {
        return usageError("--normals writes a binary PLY file: redirect standard output to a file, or pass --ascii");
    }

    std::string why;
    const NormalsFunction normals = loadPlanefitNormals(why);
    if (!normals) {
        std::fprintf(stderr,
                     "fitplane: cannot load the planefit normals library (libplanefit_normals, which --normals "
                     "needs); tried:\n%sInstall it, keep it next to fitplane or in its ../lib, or add its directory "
                     "to the loader path (LD_LIBRARY_PATH).\n",
                     why.c_str());
        return kNoLibrary;
    }

    const std::string name = path == "-" ? "<stdin>" : path;
    PointSet points;
    std::vector<double> planes, curvatures;
    try {
        std::string warning;
        InputSource in(path);
        points = read(in, warning);
        if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
        planes.resize(4 * points.count);
        curvatures.resize(points.count);
    } catch (const InputError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return kBadInput;
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "fitplane: %s: out of memory while reading the points\n", name.c_str());
        return kBadInput;
    }

    // The readers stop at kMaxPoints, so the count fits the library's uint32_t.
    const auto count = static_cast<std::uint32_t>(points.count);
    Progress progress(count);
    PlanefitNormalsOptions request = {k_, radius_, hasViewpoint_ ? viewpoint_ : nullptr, 0, nullptr};
    const int status = normals(count, reinterpret_cast<const double *>(points.points), points.vstride, count, nullptr,
                               &request, planes.data(), 4 * sizeof(double), curvatures.data(), nullptr, nullptr);
    if (status == PLANEFIT_NORMALS_OUT_OF_MEMORY) {
        std::fprintf(stderr, "fitplane: %s: out of memory while computing the normals of %u points\n", name.c_str(),
                     count);
        return kBadInput;
    }
    if (status != PLANEFIT_NORMALS_OK) {
        std::fprintf(stderr, "fitplane: the normals library refused the request (status %d)\n", status);
        return kBadInput;
    }

    std::fprintf(stdout,
                 "ply\nformat %s 1.0\ncomment planefit normals: k %u, radius %s, viewpoint %s\n"
                 "element vertex %u\nproperty double x\nproperty double y\nproperty double z\n"
                 "property double nx\nproperty double ny\nproperty double nz\nproperty double curvature\n"
                 "end_header\n",
                 ascii_ ? "ascii" : "binary_little_endian", k_, describeRadius(radius_).c_str(),
                 hasViewpoint_ ? "given" : "none", count);
    const bool little = hostIsLittleEndian();
    constexpr std::size_t kRowsPerWrite = 4096, kRowBytes = 7 * 8;
    std::vector<unsigned char> block(ascii_ ? 0 : kRowsPerWrite * kRowBytes);
    std::uint64_t noNormal = 0;
    for (std::uint32_t r0 = 0; r0 < count; r0 += kRowsPerWrite) {
        const std::uint32_t r1 = count - r0 < kRowsPerWrite ? count : r0 + std::uint32_t(kRowsPerWrite);
        for (std::uint32_t r = r0; r < r1; ++r) {
            double row[7];
            std::memcpy(row, points.points + std::uint64_t(r) * points.vstride, 3 * sizeof(double));
            std::memcpy(row + 3, &planes[4 * std::size_t(r)], 3 * sizeof(double));
            row[6] = curvatures[r];
            if (std::isnan(row[3])) ++noNormal;
            if (ascii_) {
                std::fprintf(stdout, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", row[0], row[1], row[2], row[3],
                             row[4], row[5], row[6]);
            } else {
                for (int c = 0; c < 7; ++c) putLittleEndian(row[c], little, &block[(r - r0) * kRowBytes + 8 * c]);
            }
        }
        if (!ascii_) std::fwrite(block.data(), kRowBytes, r1 - r0, stdout);
        progress.writing(r1);
        if (std::ferror(stdout)) break;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "fitplane: cannot write the result: %s\n", std::strerror(errno));
        return kBadInput;
    }
    if (noNormal > 0) {
        std::fprintf(stderr,
                     "fitplane: warning: %llu of the %u points have no normal (nan): a coordinate that is not "
                     "finite, or fewer than three neighbours\n",
                     static_cast<unsigned long long>(noNormal), count);
    }
    return kOk;
}

}  // namespace fitplane
