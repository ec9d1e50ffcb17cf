// Function attributes the library's code depends on.
//
// PLANEFIT_NOINLINE keeps a function a call of its own, for where the order
// of other operations around the call matters (the floating-point
// environment switch around the fit).
//
// PLANEFIT_UNINSTRUMENTED marks code that runs inside an ifunc resolver:
// the dynamic loader calls it while it is still relocating, before any
// sanitizer runtime has mapped its shadow memory, so it must not be
// instrumented.  Such code uses registers and its own stack only.
#ifndef PLANEFIT_PLATFORM_ATTRIBUTES_H
#define PLANEFIT_PLATFORM_ATTRIBUTES_H

#if defined(__GNUC__)
#  define PLANEFIT_NOINLINE __attribute__((noinline))
#  define PLANEFIT_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#  define PLANEFIT_NOINLINE __declspec(noinline)
#  define PLANEFIT_ALWAYS_INLINE __forceinline
#else
#  define PLANEFIT_NOINLINE
#  define PLANEFIT_ALWAYS_INLINE inline
#endif

#if defined(__clang__) && defined(__has_attribute)
#  if __has_attribute(disable_sanitizer_instrumentation)
// clang's no_sanitize("thread") still emits the __tsan_func_entry and
// __tsan_func_exit calls of a function, which crash in a resolver: the
// runtime does not exist yet.  This attribute (clang 14) leaves out all of
// a sanitizer's code.
#    define PLANEFIT_UNINSTRUMENTED                                                                                    \
      __attribute__((disable_sanitizer_instrumentation, no_sanitize("address", "thread", "undefined", "coverage")))
#  endif
#endif
#if defined(PLANEFIT_UNINSTRUMENTED)
#elif defined(__clang__)
#  define PLANEFIT_UNINSTRUMENTED __attribute__((no_sanitize("address", "thread", "undefined", "coverage")))
#elif defined(__GNUC__)
#  define PLANEFIT_UNINSTRUMENTED __attribute__((no_sanitize("address", "thread", "undefined")))
#else
#  define PLANEFIT_UNINSTRUMENTED
#endif

#endif  // PLANEFIT_PLATFORM_ATTRIBUTES_H
