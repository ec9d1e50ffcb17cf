#include "point_set.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace fitplane {

DoubleBuffer::~DoubleBuffer() { std::free(data_); }

DoubleBuffer::DoubleBuffer(DoubleBuffer &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0))
{
}

DoubleBuffer &DoubleBuffer::operator=(DoubleBuffer &&other) noexcept
{
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void DoubleBuffer::reserve(std::size_t n)
{
    if (n <= capacity_) return;
    if (n > SIZE_MAX / sizeof(double)) throw std::bad_alloc();
    void *p = std::realloc(data_, n * sizeof(double));
    if (!p) throw std::bad_alloc();
    data_ = static_cast<double *>(p);
    capacity_ = n;
}

void DoubleBuffer::grow(std::size_t needed)
{
    // An eighth more each time: the unused tail stays small, and a header's
    // claim or a pipe's length never decides how much is taken at once.
    constexpr std::size_t kMinStep = std::size_t(1) << 16;
    const std::size_t step = capacity_ / 8 > kMinStep ? capacity_ / 8 : kMinStep;
    reserve(needed > capacity_ + step ? needed : capacity_ + step);
}

void PointSet::usePacked(bool withWeights)
{
    count = xyz.size() / 3;
    points = reinterpret_cast<const unsigned char *>(xyz.data());
    vstride = 3 * sizeof(double);
    weights = withWeights ? reinterpret_cast<const unsigned char *>(w.data()) : nullptr;
    wstride = sizeof(double);
}

}  // namespace fitplane
