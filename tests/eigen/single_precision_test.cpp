// single_precision.h is used by no operation of the library, so nothing else
// compiles it.  This file does, and holds it to the shape of the double
// records it mirrors: the same members, of the same extents, in the same
// order, in float.  Its checks are all at compile time.
#include <cstddef>
#include <type_traits>

#include "solver/eigen.h"
#include "solver/single_precision.h"
#include "records/vec3.h"

namespace {

template <class Vec, class Real> constexpr bool vecHasShape()
{
    return std::is_same<decltype(Vec::x), Real>::value && std::is_same<decltype(Vec::y), Real>::value &&
           std::is_same<decltype(Vec::z), Real>::value && offsetof(Vec, x) < offsetof(Vec, y) &&
           offsetof(Vec, y) < offsetof(Vec, z);
}

template <class Eig, class Real> constexpr bool eigenHasShape()
{
    return std::is_same<decltype(Eig::mat), Real[3][3]>::value && std::is_same<decltype(Eig::diag), Real[3]>::value &&
           std::is_same<decltype(Eig::subd), Real[3]>::value && std::is_same<decltype(Eig::isRotation), bool>::value &&
           offsetof(Eig, mat) < offsetof(Eig, diag) && offsetof(Eig, diag) < offsetof(Eig, subd) &&
           offsetof(Eig, subd) < offsetof(Eig, isRotation);
}

static_assert(vecHasShape<DoublePrecision::Vec3, double>(), "the double vector record changed shape");
static_assert(vecHasShape<SinglePrecision::Vec3, float>(), "SinglePrecision::Vec3 no longer mirrors Vec3");
static_assert(std::is_standard_layout<SinglePrecision::Eigen>::value, "offsetof needs a standard layout");
static_assert(eigenHasShape<DoublePrecision::Eigen, double>(), "the double solver record changed shape");
static_assert(eigenHasShape<SinglePrecision::Eigen, float>(), "SinglePrecision::Eigen no longer mirrors Eigen");

}  // namespace
