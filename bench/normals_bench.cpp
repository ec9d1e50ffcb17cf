// Normals of a whole cloud, end to end: from the caller's array of doubles
// to a normal per point in the caller's array, as a user does it.  One
// configuration per process, so that the peak memory is that run's:
//   planefit_normals_bench <pipeline> <scan|shuffled> <threads> <repeats> [side]
// pipeline: planefit (getPointNormals), pcl (NormalEstimation),
// pcl_omp (NormalEstimationOMP).  The cloud: 10^6 points of a noisy,
// gently curved surface 10^6 units from the origin, fixed seed, in scan
// order (rows of a scanner) or shuffled (side x side points: 1000 unless
// given, 3163 for the 10^7 run).  k = 20.  Prints one JSON line:
// the median wall time of the repeats, and the peak resident memory above
// what the process held before the first run (the input and output arrays
// are allocated before that).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "normals_cloud.h"
#include "planefit_normals.h"

#ifdef PLANEFIT_BENCH_HAVE_PCL
#  include <pcl/features/normal_3d.h>
#  include <pcl/features/normal_3d_omp.h>
#  include <pcl/point_types.h>
#endif

namespace {

double residentMegabytes()
{
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4096.0 / 1e6;
}

// CPU time of the whole process (every thread), for runs on a busy machine.
double cpuSeconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double peakMegabytes()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1e3;
}

bool runPlanefit(const std::vector<double> &xyz, std::uint32_t threads, std::vector<double> &normals)
{
    const std::uint32_t n = static_cast<std::uint32_t>(xyz.size() / 3);
    PlanefitNormalsOptions options = {20, INFINITY, nullptr, threads, nullptr};
    // Planes at a stride of 24 bytes would overlap; the normals go straight
    // into a plane array whose first three doubles are the normal.
    return getPointNormals(n, xyz.data(), 24, n, nullptr, &options, normals.data(), 32, nullptr, nullptr, nullptr) ==
           PLANEFIT_NORMALS_OK;
}

#ifdef PLANEFIT_BENCH_HAVE_PCL
template <class Estimation>
bool runPcl(const std::vector<double> &xyz, std::uint32_t threads, std::vector<double> &normals, Estimation &&ne)
{
    (void)threads;
    const std::size_t n = xyz.size() / 3;
    pcl::PointCloud<pcl::PointXYZ>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZ>);
    cloud->resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        (*cloud)[i].x = static_cast<float>(xyz[3 * i]);
        (*cloud)[i].y = static_cast<float>(xyz[3 * i + 1]);
        (*cloud)[i].z = static_cast<float>(xyz[3 * i + 2]);
    }
    pcl::PointCloud<pcl::Normal> out;
    pcl::search::KdTree<pcl::PointXYZ>::Ptr tree(new pcl::search::KdTree<pcl::PointXYZ>);
    ne.setInputCloud(cloud);
    ne.setSearchMethod(tree);
    ne.setKSearch(20);
    ne.compute(out);
    for (std::size_t i = 0; i < n; ++i) {
        normals[4 * i] = out[i].normal_x;
        normals[4 * i + 1] = out[i].normal_y;
        normals[4 * i + 2] = out[i].normal_z;
        normals[4 * i + 3] = out[i].curvature;
    }
    return true;
}
#endif

}  // namespace

int main(int argc, char **argv)
{
    // For the Python pipelines: the cloud written out, and the accuracy of
    // normals read back (4 doubles a point).
    if (argc == 4 && std::string(argv[1]) == "dump") {
        const std::vector<double> xyz = planefit_bench::normalsCloud(std::string(argv[2]) == "shuffled");
        std::FILE *f = std::fopen(argv[3], "wb");
        if (!f || std::fwrite(xyz.data(), sizeof(double), xyz.size(), f) != xyz.size()) return 3;
        return std::fclose(f) == 0 ? 0 : 3;
    }
    if (argc == 4 && std::string(argv[1]) == "accuracy") {
        const std::vector<double> xyz = planefit_bench::normalsCloud(std::string(argv[2]) == "shuffled");
        std::vector<double> normals(xyz.size() / 3 * 4);
        std::FILE *f = std::fopen(argv[3], "rb");
        if (!f || std::fread(normals.data(), sizeof(double), normals.size(), f) != normals.size()) return 3;
        std::fclose(f);
        const double median = planefit_bench::medianAngle(xyz, normals);
        std::printf("%.3g %.3g\n", median, planefit_bench::lastMaxAngle());
        return 0;
    }
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s planefit|pcl|pcl_omp scan|shuffled THREADS REPEATS [SIDE]\n", argv[0]);
        return 2;
    }
    const std::string pipeline = argv[1], order = argv[2];
    const std::uint32_t threads = static_cast<std::uint32_t>(std::atoi(argv[3]));
    const int repeats = std::atoi(argv[4]);
    const int side = argc == 6 ? std::atoi(argv[5]) : 1000;
    const std::vector<double> xyz = planefit_bench::normalsCloud(order == "shuffled", side);
    std::vector<double> normals(xyz.size() / 3 * 4, 0.0);
    const double before = residentMegabytes();
    std::vector<double> seconds, cpu;
    for (int r = 0; r < repeats; ++r) {
        const double cpuStart = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        bool ok = false;
        if (pipeline == "planefit") {
            ok = runPlanefit(xyz, threads, normals);
#ifdef PLANEFIT_BENCH_HAVE_PCL
        } else if (pipeline == "pcl") {
            ok = runPcl(xyz, threads, normals, pcl::NormalEstimation<pcl::PointXYZ, pcl::Normal>());
        } else if (pipeline == "pcl_omp") {
            ok = runPcl(xyz, threads, normals, pcl::NormalEstimationOMP<pcl::PointXYZ, pcl::Normal>(threads));
#endif
        } else {
            std::fprintf(stderr, "pipeline %s is not built\n", pipeline.c_str());
            return 2;
        }
        const auto stop = std::chrono::steady_clock::now();
        if (!ok) {
            std::fprintf(stderr, "%s failed\n", pipeline.c_str());
            return 1;
        }
        seconds.push_back(std::chrono::duration<double>(stop - start).count());
        cpu.push_back(cpuSeconds() - cpuStart);
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(cpu.begin(), cpu.end());
    const double median = planefit_bench::medianAngle(xyz, normals);
    std::printf("{\"pipeline\": \"%s\", \"order\": \"%s\", \"threads\": %u, \"points\": %zu, \"repeats\": %d, "
                "\"median_s\": %.4f, \"min_s\": %.4f, \"cpu_s\": %.4f, \"peak_mb_above_input\": %.1f, "
                "\"median_angle_rad\": %.3g, "
                "\"max_angle_rad\": %.3g}\n",
                pipeline.c_str(), order.c_str(), threads, xyz.size() / 3, repeats, seconds[seconds.size() / 2],
                seconds[0], cpu[cpu.size() / 2], peakMegabytes() - before, median, planefit_bench::lastMaxAngle());
    return 0;
}
