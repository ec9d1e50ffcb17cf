// Reads of the caller's doubles at arbitrary byte strides.  The caller's
// arrays need not be aligned, so every double goes through memcpy, which
// compiles to a plain (unaligned-safe) load; dereferencing a misaligned
// double* would be undefined behaviour.
#ifndef PLANEFIT_RECORDS_STRIDED_READ_H
#define PLANEFIT_RECORDS_STRIDED_READ_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace planefit {

// Address of element i of an array with the given byte stride.  The offset is
// formed in size_t, so on 64-bit targets i*stride past 4 GiB does not wrap.
inline const unsigned char *elementAt(const double *base, std::uint32_t i, std::uint32_t stride)
{
    return reinterpret_cast<const unsigned char *>(base) + static_cast<std::size_t>(i) * stride;
}

inline double loadDouble(const unsigned char *p)
{
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace planefit

#endif  // PLANEFIT_RECORDS_STRIDED_READ_H
