#include "plane_report.h"

#include <cmath>
#include <cstring>

namespace fitplane {

namespace {

// The records may lie unaligned in a mapped file.
double load(const unsigned char *p)
{
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// How many points ahead rmsDistance asks for scattered points.
constexpr std::uint64_t kAhead = 64;

void printNumber(std::FILE *out, double v)
{
    if (std::isnan(v)) {
        std::fputs(" nan", out);
    } else {
        std::fprintf(out, " %.17g", v);
    }
}

}  // namespace

double rmsDistance(const PointSet &points, const double plane[4])
{
    return rmsDistance(points, nullptr, 0, points.count, plane);
}

double rmsDistance(const PointSet &points, const std::uint32_t *indices, std::uint64_t first, std::uint64_t count,
                   const double plane[4])
{
    const auto point = [&](std::uint64_t j) {
        const std::uint64_t i = indices ? indices[first + j] : first + j;
        return points.points + static_cast<std::size_t>(i) * points.vstride;
    };
    // A plane that is not finite has no distances: its rms is a NaN too,
    // never the 0 that a NaN-blind maximum would give.
    if (!(std::isfinite(plane[0]) && std::isfinite(plane[1]) && std::isfinite(plane[2]) && std::isfinite(plane[3]))) {
        return std::nan("");
    }
    double largest = std::fabs(plane[3]);
    for (std::uint64_t j = 0; j < count; ++j) {
        const unsigned char *p = point(j);
#if defined(__GNUC__) || defined(__clang__)
        // Points read through indices lie scattered over the input: ask for
        // the next ones early, in both passes.  Reads nothing and changes no
        // bit.
        if (indices && j + kAhead < count) __builtin_prefetch(point(j + kAhead));
#endif
        for (int k = 0; k < 3; ++k) {
            const double a = std::fabs(load(p + 8 * k));
            // Written so that a NaN is taken up, not passed over.
            if (!(a <= largest)) largest = a;
        }
    }
    if (!std::isfinite(largest)) return std::nan("");
    if (largest == 0.0) return 0.0;
    int e = 0;
    (void)std::frexp(largest, &e);

    const double d = std::ldexp(plane[3], -e);
    double sum = 0.0;
    for (std::uint64_t j = 0; j < count; ++j) {
        const unsigned char *p = point(j);
#if defined(__GNUC__) || defined(__clang__)
        if (indices && j + kAhead < count) __builtin_prefetch(point(j + kAhead));
#endif
        const double x = std::ldexp(load(p), -e);
        const double y = std::ldexp(load(p + 8), -e);
        const double z = std::ldexp(load(p + 16), -e);
        const double dist = plane[0] * x + plane[1] * y + plane[2] * z + d;
        sum = sum + dist * dist;
    }
    return std::ldexp(std::sqrt(sum / static_cast<double>(count)), e);
}

void printReport(std::FILE *out, const double plane[4], unsigned long long count, double rms)
{
    std::fputs("plane:", out);
    for (int i = 0; i < 4; ++i) printNumber(out, plane[i]);
    std::fprintf(out, "\npoints: %llu\nrms distance:", count);
    printNumber(out, rms);
    std::fputc('\n', out);
}

void printTableHeader(std::FILE *out) { std::fputs("label count nx ny nz d rms\n", out); }

void printTableRow(std::FILE *out, long long label, unsigned long long count, const double plane[4], double rms)
{
    std::fprintf(out, "%lld %llu", label, count);
    for (int i = 0; i < 4; ++i) printNumber(out, plane[i]);
    printNumber(out, rms);
    std::fputc('\n', out);
}

}  // namespace fitplane
