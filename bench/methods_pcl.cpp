// PCL 1.13 as its users write a plane fit: a PointCloud<PointXYZ> (float
// coordinates, PCL's usual point type; the conversion is not timed), one-pass
// computeMeanAndCovarianceMatrix in double, then the closed-form eigen33.
#include "methods.h"

#if defined(PLANEFIT_BENCH_HAVE_PCL)

#  include <pcl/common/centroid.h>
#  include <pcl/common/eigen.h>
#  include <pcl/point_cloud.h>
#  include <pcl/point_types.h>

namespace bench {

namespace {

class PclFitter : public Fitter {
public:
    explicit PclFitter(const Cloud &c)
    {
        cloud_.resize(c.n);
        for (std::uint32_t i = 0; i < c.n; ++i) {
            double p[3];
            c.point(i, p);
            cloud_[i].x = static_cast<float>(p[0]);
            cloud_[i].y = static_cast<float>(p[1]);
            cloud_[i].z = static_cast<float>(p[2]);
        }
    }
    Normal fit() override
    {
        Eigen::Matrix3d cov;
        Eigen::Vector4d centroid;
        pcl::computeMeanAndCovarianceMatrix(cloud_, cov, centroid);
        double lambda;
        Eigen::Vector3d n;
        pcl::eigen33(cov, lambda, n);
        return {{n.x(), n.y(), n.z()}};
    }

private:
    pcl::PointCloud<pcl::PointXYZ> cloud_;
};

}  // namespace

void addPclMethods(std::vector<Method> &out)
{
    out.push_back(
        {"pcl", "peer", false, false, [](const Cloud &c) { return std::unique_ptr<Fitter>(new PclFitter(c)); }});
}

void addPclSolvers(std::vector<Solver> &out)
{
    out.push_back({"pcl:eigen33", [](const double m[3][3]) {
                       Eigen::Matrix3d a;
                       for (int i = 0; i < 3; ++i)
                           for (int j = 0; j < 3; ++j) a(i, j) = i <= j ? m[i][j] : m[j][i];
                       double lambda;
                       Eigen::Vector3d n;
                       pcl::eigen33(a, lambda, n);
                       return Normal{{n.x(), n.y(), n.z()}};
                   }});
}

}  // namespace bench

#else

namespace bench {
void addPclMethods(std::vector<Method> &) {}
void addPclSolvers(std::vector<Solver> &) {}
}  // namespace bench

#endif
