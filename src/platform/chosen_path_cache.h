// The path of a family, chosen on the first call and kept, for where no
// ifunc chooses it at load (x86 without glibc: Windows, musl, macOS).
//
// The processor is asked once per process, not on every call: cpuid traps
// to the hypervisor in a virtual machine and took two thirds of the time of
// a batch of one small set.  Threads that make their first calls at once
// may each ask; they all get the same answer from the same processor and
// store the same pointer, so which store lands last does not matter.  The
// pointer is a relaxed atomic, so the race is defined behaviour (and
// ThreadSanitizer sees none): it is the only thing the threads share, and
// the code it points to is the library's own, ordered by the loader.  It
// is constant-initialised to null (no initialiser runs at load).  The
// single library needs none of this: its passes take the baseline path
// where it has no ifunc.
#ifndef PLANEFIT_PLATFORM_CHOSEN_PATH_CACHE_H
#define PLANEFIT_PLATFORM_CHOSEN_PATH_CACHE_H

#include <atomic>

namespace planefit {

// Fn: a function pointer type; choose() asks the processor and returns the
// family's chosen path, never null.
template <class Fn, Fn (*choose)()> class ChosenPathCache {
    static_assert(std::atomic<Fn>::is_always_lock_free, "a pointer load and store must be plain instructions");

public:
    constexpr ChosenPathCache() noexcept : fn_(nullptr) {}

    Fn get()
    {
        Fn fn = fn_.load(std::memory_order_relaxed);
        if (fn == nullptr) {
            fn = choose();
            fn_.store(fn, std::memory_order_relaxed);
        }
        return fn;
    }

private:
    std::atomic<Fn> fn_;
};

}  // namespace planefit

#endif  // PLANEFIT_PLATFORM_CHOSEN_PATH_CACHE_H
