// PCL 1.13's plane fit of one neighbourhood as NormalEstimation::
// computePointNormal does it: a PointCloud<PointXYZ> (float coordinates),
// the neighbourhood's indices in a pcl::Indices that is reused from one
// point to the next (the tree search fills it), computeMeanAndCovarianceMatrix
// into a Matrix3f and Vector4f, then eigen33 for the smallest eigenvalue's
// vector and d = -(n . centroid).  Compiled once per flag set (CMakeLists.txt
// names the flags and the exported entry).
#include "batch_pcl.h"

#include <limits>

#include <pcl/common/centroid.h>
#include <pcl/common/eigen.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#if !defined(PLANEFIT_BENCH_PCL_ENTRY) || !defined(PLANEFIT_BENCH_PCL_FLAGS)
#  error "PLANEFIT_BENCH_PCL_ENTRY and PLANEFIT_BENCH_PCL_FLAGS name this build"
#endif

namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZ>;

void *prepare(std::uint32_t n, const double *xyz)
{
    Cloud *cloud = new Cloud;
    cloud->resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        (*cloud)[i].x = static_cast<float>(xyz[3 * i + 0]);
        (*cloud)[i].y = static_cast<float>(xyz[3 * i + 1]);
        (*cloud)[i].z = static_cast<float>(xyz[3 * i + 2]);
    }
    cloud->is_dense = true;
    return cloud;
}

void release(void *cloud) { delete static_cast<Cloud *>(cloud); }

// NormalEstimation::computePointNormal with its Vector4f plane parameters
// (solvePlaneParameters without the curvature, which a plane does not need).
void fitNeighbourhood(const Cloud &cloud, const pcl::Indices &indices, Eigen::Matrix3f &covariance,
                      Eigen::Vector4f &centroid, float *plane)
{
    if (indices.size() < 3 || pcl::computeMeanAndCovarianceMatrix(cloud, indices, covariance, centroid) == 0) {
        for (int j = 0; j < 4; ++j) plane[j] = std::numeric_limits<float>::quiet_NaN();
        return;
    }
    float eigenValue;
    Eigen::Vector3f eigenVector;
    pcl::eigen33(covariance, eigenValue, eigenVector);
    Eigen::Vector4f p(eigenVector[0], eigenVector[1], eigenVector[2], 0.0f);
    p[3] = -1 * p.dot(centroid);
    for (int j = 0; j < 4; ++j) plane[j] = p[j];
}

void fit(const void *cloudPtr, std::uint32_t setCount, const std::uint32_t *firsts, const std::uint32_t *indices,
         float *planes)
{
    const Cloud &cloud = *static_cast<const Cloud *>(cloudPtr);
    EIGEN_ALIGN16 Eigen::Matrix3f covariance;
    Eigen::Vector4f centroid;
    pcl::Indices neighbours;
    neighbours.reserve(256);
    for (std::uint32_t s = 0; s < setCount; ++s) {
        neighbours.clear();
        for (std::uint32_t i = firsts[s]; i < firsts[s + 1]; ++i)
            neighbours.push_back(static_cast<pcl::index_t>(indices ? indices[i] : i));
        fitNeighbourhood(cloud, neighbours, covariance, centroid, planes + 4 * static_cast<std::size_t>(s));
    }
}

}  // namespace

extern "C" PLANEFIT_BENCH_PCL_API bench::PclBatchFit PLANEFIT_BENCH_PCL_ENTRY()
{
    return {PLANEFIT_BENCH_PCL_FLAGS, prepare, fit, release};
}
