// PCL's per-neighbourhood plane fit, written as its NormalEstimation writes
// it, for the batch benchmark.  batch_pcl.cpp is compiled into one small
// shared library per set of peer flags; each exports only its table below
// under its own name.  A library of its own per build keeps the two builds
// of the PCL and Eigen templates apart: in one executable the linker would
// keep one copy of each template and both "builds" would run it.
#ifndef PLANEFIT_BENCH_BATCH_PCL_H
#define PLANEFIT_BENCH_BATCH_PCL_H

#include <cstdint>

#if defined(__GNUC__) || defined(__clang__)
#  define PLANEFIT_BENCH_PCL_API __attribute__((visibility("default")))
#else
#  define PLANEFIT_BENCH_PCL_API
#endif

namespace bench {

struct PclBatchFit {
    const char *flags;  // the flags this library was compiled with
    // A pcl::PointCloud<pcl::PointXYZ> of the packed xyz doubles, each
    // coordinate rounded to float (as a scan is loaded into PCL); not timed.
    void *(*prepare)(std::uint32_t n, const double *xyz);
    // Sets as for getBestFitPlanes (indices NULL: consecutive runs); plane s
    // is PCL's (n.x, n.y, n.z, d) in floats at planes + 4 s.
    void (*fit)(const void *cloud, std::uint32_t setCount, const std::uint32_t *firsts, const std::uint32_t *indices,
                float *planes);
    void (*release)(void *cloud);
};

}  // namespace bench

extern "C" {
PLANEFIT_BENCH_PCL_API bench::PclBatchFit planefitBenchPclO2();
PLANEFIT_BENCH_PCL_API bench::PclBatchFit planefitBenchPclO3Native();
}

#endif  // PLANEFIT_BENCH_BATCH_PCL_H
