#include "plane_report.h"

#include <cmath>

namespace fitplane {

double rmsDistance(const PointSet &points, const double plane[4])
{
    const std::uint64_t n = points.count();
    const double *p = points.xyz.data();
    double sum = 0.0;
    double total = 0.0;
    for (std::uint64_t i = 0; i < n; ++i, p += 3) {
        const double w = points.weighted() ? points.weights[i] : 1.0;
        const double dist = plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
        const double wd = w * dist;
        sum = sum + wd * wd;
        total = total + w;
    }
    return std::sqrt(sum / total);
}

void printReport(std::FILE *out, const double plane[4], unsigned long long count, double rms)
{
    std::fprintf(out, "plane: %.17g %.17g %.17g %.17g\n", plane[0], plane[1], plane[2], plane[3]);
    std::fprintf(out, "points: %llu\n", count);
    std::fprintf(out, "rms distance: %.17g\n", rms);
}

}  // namespace fitplane
