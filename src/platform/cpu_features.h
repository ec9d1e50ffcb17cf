// Which instruction sets the running processor and operating system allow.
// Asked through cpuid and xgetbv directly, not through a compiler runtime
// table, so the library carries no initialiser and no global of its own.
#ifndef PLANEFIT_PLATFORM_CPU_FEATURES_H
#define PLANEFIT_PLATFORM_CPU_FEATURES_H

#include "platform/attributes.h"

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

// The two ways a path table can learn what the processor runs (see
// path_table.h): by asking it, or by taking only what every processor the
// build targets has, which needs no question and folds to a constant.
struct RunningProcessor {
    PLANEFIT_UNINSTRUMENTED static PLANEFIT_ALWAYS_INLINE bool hasAvx2() { return cpuHasAvx2(); }
    PLANEFIT_UNINSTRUMENTED static PLANEFIT_ALWAYS_INLINE bool hasAvx512f() { return cpuHasAvx512f(); }
};

struct BaselineProcessor {
    PLANEFIT_UNINSTRUMENTED static PLANEFIT_ALWAYS_INLINE bool hasAvx2() { return false; }
    PLANEFIT_UNINSTRUMENTED static PLANEFIT_ALWAYS_INLINE bool hasAvx512f() { return false; }
};

}  // namespace planefit

#endif  // PLANEFIT_PLATFORM_CPU_FEATURES_H
