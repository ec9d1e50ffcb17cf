// The points a reader hands to the fit, as the library reads them: where x of
// point 0 is, the byte stride to the next point, and the same for the weights
// (none unless the user named a weight column).  The memory behind them is
// either packed copies (x y z triples, stride 24; weights, stride 8) grown in
// bounded steps, or a read-only mapping of the file whose records the
// library then reads in place.
#ifndef FITPLANE_POINT_SET_H
#define FITPLANE_POINT_SET_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "mapped_file.h"

namespace fitplane {

// The library counts points in a uint32_t.
constexpr std::uint64_t kMaxPoints = UINT32_MAX;

// What the user asked for on the command line.
struct ReadOptions {
    // Empty: no weights.  Otherwise a text column number ("4") or the name of
    // a PLY vertex property ("intensity").
    std::string weights;
};

// A growable array of doubles that never holds two copies of itself: it
// grows by realloc in steps of an eighth, which for large blocks remaps the
// pages instead of copying them, and pages it has not written yet take no
// memory.
class DoubleBuffer {
public:
    DoubleBuffer() = default;
    ~DoubleBuffer();
    DoubleBuffer(DoubleBuffer &&other) noexcept;
    DoubleBuffer &operator=(DoubleBuffer &&other) noexcept;
    DoubleBuffer(const DoubleBuffer &) = delete;
    DoubleBuffer &operator=(const DoubleBuffer &) = delete;

    // Room for n doubles in all (never less than already held).
    void reserve(std::size_t n);
    void append(const double *values, std::size_t n)
    {
        if (size_ + n > capacity_) grow(size_ + n);
        for (std::size_t i = 0; i < n; ++i) data_[size_ + i] = values[i];
        size_ += n;
    }
    const double *data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void grow(std::size_t needed);

    double *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

struct PointSet {
    std::uint64_t count = 0;
    const unsigned char *points = nullptr;
    std::uint32_t vstride = 3 * sizeof(double);
    const unsigned char *weights = nullptr;  // null: every weight 1
    std::uint32_t wstride = sizeof(double);

    // Owners of the memory above: packed copies, or the mapped file.
    DoubleBuffer xyz;
    DoubleBuffer w;
    std::unique_ptr<MappedFile> mapping;

    bool weighted() const { return weights != nullptr; }
    bool inPlace() const { return mapping != nullptr; }
    // Points the view at the packed copies, once they are complete.
    void usePacked(bool withWeights);
};

}  // namespace fitplane

#endif  // FITPLANE_POINT_SET_H
