// CGAL 5.5 as its users write a plane fit: a vector of Point_3 in
// Simple_cartesian<double> (converted before timing) and
// linear_least_squares_fitting_3 to a Plane_3, diagonalised through Eigen.
#include "methods.h"

#if defined(PLANEFIT_BENCH_HAVE_CGAL)

#  include <cmath>

#  include <CGAL/Simple_cartesian.h>
#  include <CGAL/linear_least_squares_fitting_3.h>

namespace bench {

namespace {

using K = CGAL::Simple_cartesian<double>;

class CgalFitter : public Fitter {
public:
    explicit CgalFitter(const Cloud &c)
    {
        points_.reserve(c.n);
        for (std::uint32_t i = 0; i < c.n; ++i) {
            double p[3];
            c.point(i, p);
            points_.emplace_back(p[0], p[1], p[2]);
        }
    }
    Normal fit() override
    {
        K::Plane_3 plane;
        K::Point_3 centroid;
        CGAL::linear_least_squares_fitting_3(points_.begin(), points_.end(), plane, centroid, CGAL::Dimension_tag<0>());
        const K::Vector_3 v = plane.orthogonal_vector();
        const double len = std::sqrt(v.squared_length());
        return {{v.x() / len, v.y() / len, v.z() / len}};
    }

private:
    std::vector<K::Point_3> points_;
};

}  // namespace

void addCgalMethods(std::vector<Method> &out)
{
    out.push_back(
        {"cgal", "peer", false, false, [](const Cloud &c) { return std::unique_ptr<Fitter>(new CgalFitter(c)); }});
}

}  // namespace bench

#else

namespace bench {
void addCgalMethods(std::vector<Method> &) {}
}  // namespace bench

#endif
