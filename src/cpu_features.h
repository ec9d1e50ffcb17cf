// Which instruction sets the running processor and operating system allow.
// Asked through cpuid and xgetbv directly, not through a compiler runtime
// table, so the library carries no initialiser and no global of its own.
#ifndef PLANEFIT_CPU_FEATURES_H
#define PLANEFIT_CPU_FEATURES_H

// The resolver that picks the point-sum path runs while the loader is still
// relocating, before any sanitizer runtime has mapped its shadow memory, so
// these functions must not be instrumented.  It uses registers only.
#if defined(__clang__)
#  define PLANEFIT_UNINSTRUMENTED __attribute__((no_sanitize("address", "thread", "undefined", "coverage")))
#elif defined(__GNUC__)
#  define PLANEFIT_UNINSTRUMENTED __attribute__((no_sanitize("address", "thread", "undefined")))
#else
#  define PLANEFIT_UNINSTRUMENTED
#endif

namespace planefit {

// True when AVX2 instructions may run: the processor has them and the
// operating system saves the 256-bit registers (XCR0 bits 1 and 2).  Always
// false off x86.  It is safe to call from an ifunc resolver, before the
// loader has finished relocating the library: it touches no memory.
bool cpuHasAvx2();

// True when AVX-512F instructions may run: the processor has them and the
// operating system saves the opmask and 512-bit registers besides the SSE
// and AVX state (XCR0 bits 1, 2, 5, 6 and 7).  Always false off x86.
bool cpuHasAvx512f();

}  // namespace planefit

#endif  // PLANEFIT_CPU_FEATURES_H
