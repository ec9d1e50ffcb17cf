// Eigen 3.4 as its users write a plane fit: mean and covariance with Eigen
// expressions over a mapped array, then SelfAdjointEigenSolver -- the
// iterative compute() or the closed-form computeDirect().
#include "methods.h"

#if defined(PLANEFIT_BENCH_HAVE_EIGEN)

#  include <Eigen/Dense>

namespace bench {

namespace {

using Points = Eigen::Map<const Eigen::Matrix<double, 3, Eigen::Dynamic>, 0, Eigen::OuterStride<>>;

template <bool Direct> class EigenFitter : public Fitter {
public:
    explicit EigenFitter(const Cloud &c) : c_(c) {}
    Normal fit() override
    {
        const Points P(c_.points(), 3, c_.n, Eigen::OuterStride<>(c_.vstride / 8));
        Eigen::Matrix3d cov;
        if (c_.weights()) {
            const Eigen::Map<const Eigen::VectorXd> w(c_.weights(), c_.n);
            const double W = w.sum();
            const Eigen::Vector3d mean = (P * w) / W;
            const Eigen::Matrix3Xd Q = P.colwise() - mean;
            cov = (Q * w.asDiagonal() * Q.transpose()) / W;
        } else {
            const Eigen::Vector3d mean = P.rowwise().mean();
            const Eigen::Matrix3Xd Q = P.colwise() - mean;
            cov = (Q * Q.transpose()) / double(c_.n);
        }
        Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> es;
        if (Direct)
            es.computeDirect(cov);
        else
            es.compute(cov);
        const Eigen::Vector3d n = es.eigenvectors().col(0);
        return {{n.x(), n.y(), n.z()}};
    }

private:
    const Cloud &c_;
};

template <bool Direct> Normal eigenSolve(const double m[3][3])
{
    Eigen::Matrix3d a;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a(i, j) = i <= j ? m[i][j] : m[j][i];
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> es;
    if (Direct)
        es.computeDirect(a);
    else
        es.compute(a);
    const Eigen::Vector3d n = es.eigenvectors().col(0);
    return {{n.x(), n.y(), n.z()}};
}

}  // namespace

void addEigenMethods(std::vector<Method> &out)
{
    out.push_back({"eigen:compute", "peer", true, true,
                   [](const Cloud &c) { return std::unique_ptr<Fitter>(new EigenFitter<false>(c)); }});
    out.push_back({"eigen:direct", "peer", true, true,
                   [](const Cloud &c) { return std::unique_ptr<Fitter>(new EigenFitter<true>(c)); }});
}

void addEigenSolvers(std::vector<Solver> &out)
{
    out.push_back({"eigen:compute", eigenSolve<false>});
    out.push_back({"eigen:direct", eigenSolve<true>});
}

}  // namespace bench

#else

namespace bench {
void addEigenMethods(std::vector<Method> &) {}
void addEigenSolvers(std::vector<Solver> &) {}
}  // namespace bench

#endif
