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
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "mapped_file.h"

namespace fitplane {

// The library counts points in a uint32_t.
constexpr std::uint64_t kMaxPoints = UINT32_MAX;

// What the user asked for on the command line.
struct ReadOptions {
    // Empty: no weights.  Otherwise a text column number ("4") or the name of
    // a PLY vertex property ("intensity").
    std::string weights;
    // Empty: one plane for all the points.  Otherwise the integer column or
    // property whose values split the points into segments ("5", "label").
    std::string by;
};

// A growable array of plain values (doubles, labels) that never holds two
// copies of itself: it grows by realloc in steps of an eighth, which for
// large blocks remaps the pages instead of copying them, and pages it has
// not written yet take no memory.
template <class T> class GrowingArray {
    static_assert(std::is_trivially_copyable_v<T>, "moved by realloc");

public:
    GrowingArray() = default;
    ~GrowingArray() { std::free(data_); }
    GrowingArray(GrowingArray &&other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0))
    {
    }
    GrowingArray &operator=(GrowingArray &&other) noexcept
    {
        if (this != &other) {
            std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    GrowingArray(const GrowingArray &) = delete;
    GrowingArray &operator=(const GrowingArray &) = delete;

    // Room for n values in all (never less than already held).
    void reserve(std::size_t n)
    {
        if (n <= capacity_) return;
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void *p = std::realloc(data_, n * sizeof(T));
        if (!p) throw std::bad_alloc();
        data_ = static_cast<T *>(p);
        capacity_ = n;
    }
    void append(const T *values, std::size_t n)
    {
        if (size_ + n > capacity_) grow(size_ + n);
        for (std::size_t i = 0; i < n; ++i) data_[size_ + i] = values[i];
        size_ += n;
    }
    void push_back(const T &value) { append(&value, 1); }
    const T *data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T &operator[](std::size_t i) const { return data_[i]; }
    const T &back() const { return data_[size_ - 1]; }
    const T *begin() const { return data_; }
    const T *end() const { return data_ + size_; }

private:
    void grow(std::size_t needed)
    {
        // An eighth more each time: the unused tail stays small, and a
        // header's claim or a pipe's length never decides how much is taken
        // at once.
        constexpr std::size_t kMinStep = std::size_t(1) << 16;
        const std::size_t step = capacity_ / 8 > kMinStep ? capacity_ / 8 : kMinStep;
        reserve(needed > capacity_ + step ? needed : capacity_ + step);
    }

    T *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

using DoubleBuffer = GrowingArray<double>;

// The segment labels of fitplane --by, one integer per point, read where
// they lie: in the vertex records of a mapped file, in the width and sign
// the file gives them, or in a packed copy.  Each is stored little-endian,
// of 1, 2, 4 or 8 bytes, so a label takes no more room than the file gives
// it and a mapped file's labels take none.
struct LabelColumn {
    const unsigned char *base = nullptr;  // label of point 0
    std::uint32_t stride = 0;             // bytes from one label to the next
    std::uint8_t size = 8;                // bytes of one label
    bool isSigned = true;

    std::int64_t at(std::size_t i) const
    {
        const unsigned char *b = base + i * stride;
        std::uint64_t u = 0;
        for (unsigned k = 0; k < size; ++k) u |= static_cast<std::uint64_t>(b[k]) << (8 * k);
        const unsigned bits = 8u * size;
        // Sign extension written on the unsigned value: the top bit of the
        // label's own width is the sign.
        if (isSigned && bits < 64 && (u >> (bits - 1)) != 0) u |= ~std::uint64_t(0) << bits;
        return static_cast<std::int64_t>(u);
    }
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
    // The segment label of each point, in point order, when the user asked
    // for them (labels.base null otherwise), and the packed copy they are
    // read from when they are not read in the mapped file.
    LabelColumn labels;
    GrowingArray<unsigned char> labelBytes;

    bool weighted() const { return weights != nullptr; }
    bool inPlace() const { return mapping != nullptr; }
    bool labelled() const { return labels.base != nullptr; }
    // Points the view at the packed copies, once they are complete; the
    // labels at labelBytes, labels.size bytes each, when there are any.
    void usePacked(bool withWeights);
    // Appends one label to labelBytes, in labels.size little-endian bytes.
    void appendLabel(std::int64_t label)
    {
        unsigned char b[8];
        const std::uint64_t u = static_cast<std::uint64_t>(label);
        for (unsigned k = 0; k < labels.size; ++k) b[k] = static_cast<unsigned char>(u >> (8 * k));
        labelBytes.append(b, labels.size);
    }
};

}  // namespace fitplane

#endif  // FITPLANE_POINT_SET_H
