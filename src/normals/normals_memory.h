// Memory of a normals call: every block comes from the caller's allocator
// (or malloc) and is checked; a failed request is an error the call
// returns, never a throw or a crash.  Sizes are checked against the address
// space before they are multiplied.
#ifndef PLANEFIT_NORMALS_MEMORY_H
#define PLANEFIT_NORMALS_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "planefit_normals.h"

namespace planefit {
namespace normals {

class Memory {
public:
    explicit Memory(const PlanefitAllocator *allocator) : allocator_(allocator) {}

    // n objects of `size` bytes, or nullptr (also when n * size overflows).
    void *get(std::size_t n, std::size_t size) const
    {
        if (size != 0 && n > SIZE_MAX / size) return nullptr;
        const std::size_t bytes = n * size == 0 ? 1 : n * size;
        if (allocator_) return allocator_->allocate(allocator_->context, bytes);
        return std::malloc(bytes);
    }

    void put(void *block) const
    {
        if (!block) return;
        if (allocator_) {
            allocator_->release(allocator_->context, block);
        } else {
            std::free(block);
        }
    }

private:
    const PlanefitAllocator *allocator_;
};

// An array of trivially copyable T owned through a Memory; grows on request.
template <class T> class Buffer {
public:
    explicit Buffer(const Memory &memory) : memory_(memory) {}
    ~Buffer() { memory_.put(data_); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;

    // At least n elements; the first `keep` are kept.  False on failure,
    // with the old contents still in place.
    bool reserve(std::size_t n, std::size_t keep = 0)
    {
        if (n <= capacity_) return true;
        std::size_t grown = capacity_ + capacity_ / 2;
        if (grown < n || grown < capacity_) grown = n;
        T *fresh = static_cast<T *>(memory_.get(grown, sizeof(T)));
        if (!fresh && grown != n) {
            grown = n;
            fresh = static_cast<T *>(memory_.get(grown, sizeof(T)));
        }
        if (!fresh) return false;
        for (std::size_t i = 0; i < keep && i < capacity_; ++i) fresh[i] = data_[i];
        memory_.put(data_);
        data_ = fresh;
        capacity_ = grown;
        return true;
    }

    T *data() const { return data_; }
    T &operator[](std::size_t i) const { return data_[i]; }
    std::size_t capacity() const { return capacity_; }

private:
    const Memory &memory_;
    T *data_ = nullptr;
    std::size_t capacity_ = 0;
};

}  // namespace normals
}  // namespace planefit

#endif  // PLANEFIT_NORMALS_MEMORY_H
