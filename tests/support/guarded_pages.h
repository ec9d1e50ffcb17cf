// Memory for the caller's arrays with inaccessible pages on both sides.
//
// The library reads exactly the bytes the caller describes and writes only
// the four doubles of plane.  Heap buffers cannot show a read one byte too
// far: the allocator's neighbours are readable.  Here the usable pages sit
// between two PROT_NONE pages, so an array placed to end on the last usable
// byte faults on any read past its end, and one placed on the first usable
// byte faults on any read before its start.  The usable pages can also be
// made read-only for the call, so that any write to an input faults, and
// single pages inside can be made inaccessible, so that a read of a stride's
// padding faults too.  Used by the safety tests, the path tests and the fuzz
// harness.
#ifndef PLANEFIT_TEST_GUARDED_PAGES_H
#define PLANEFIT_TEST_GUARDED_PAGES_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace planefit_safety {

class GuardedPages {
public:
    explicit GuardedPages(std::size_t bytes)
    {
        page_ = pageSize();
        size_ = (bytes + page_ - 1) / page_ * page_;
        if (size_ == 0) size_ = page_;
        void *m = mmap(nullptr, size_ + 2 * page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) fail("mmap");
        mapping_ = static_cast<unsigned char *>(m);
        writable();
    }
    ~GuardedPages() { munmap(mapping_, size_ + 2 * page_); }
    GuardedPages(const GuardedPages &) = delete;
    GuardedPages &operator=(const GuardedPages &) = delete;

    // First usable byte (page aligned); the page before it is inaccessible.
    unsigned char *begin() const { return mapping_ + page_; }
    // One past the last usable byte: the first byte of the trailing guard.
    unsigned char *end() const { return begin() + size_; }
    std::size_t size() const { return size_; }
    // The first byte of the leading guard page.
    const unsigned char *leadingGuard() const { return mapping_; }
    static std::size_t pageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

    // Where an array of `extent` bytes starts so that its last byte is the
    // last usable one (atEnd) or its first byte the first usable one.
    unsigned char *place(std::size_t extent, bool atEnd) const
    {
        if (extent > size_) fail("extent larger than the usable pages");
        return atEnd ? end() - extent : begin();
    }

    void readOnly() { protect(begin(), size_, PROT_READ); }
    void writable() { protect(begin(), size_, PROT_READ | PROT_WRITE); }

    // Only the pages that hold [p, p+n): cheaper when the arrays are small.
    void readOnly(const unsigned char *p, std::size_t n) { protect(p, n, PROT_READ); }
    void writable(const unsigned char *p, std::size_t n) { protect(p, n, PROT_READ | PROT_WRITE); }
    void inaccessible(const unsigned char *p, std::size_t n) { protect(p, n, PROT_NONE); }

private:
    void protect(const unsigned char *p, std::size_t n, int prot)
    {
        if (n == 0) return;
        const std::size_t first = static_cast<std::size_t>(p - begin()) / page_ * page_;
        const std::size_t last = (static_cast<std::size_t>(p - begin()) + n + page_ - 1) / page_ * page_;
        if (mprotect(begin() + first, last - first, prot) != 0) fail("mprotect");
    }
    [[noreturn]] static void fail(const char *what)
    {
        std::perror(what);
        std::abort();
    }

    std::size_t page_ = 0;
    std::size_t size_ = 0;
    unsigned char *mapping_ = nullptr;
};

// Bytes spanned by n elements of `width` bytes at a byte stride: the first
// byte of element 0 to the last byte of element n-1.
inline std::size_t spanOf(std::size_t n, std::size_t stride, std::size_t width)
{
    return n == 0 ? 0 : (n - 1) * stride + width;
}

}  // namespace planefit_safety

#endif  // PLANEFIT_TEST_GUARDED_PAGES_H
