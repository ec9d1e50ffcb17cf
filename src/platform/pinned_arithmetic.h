// Build modes that would change the library's bits stop the build here.
// Every source of the library reaches this header through the records it
// uses (vec3.h, eigen.h) or includes it itself; a test compiles each source
// with the forbidden flags and requires these messages.
//
// The output is fixed to the last bit by the order of the operations, which
// holds only when each double operation is rounded to double on its own:
//  - fast-math lets the compiler reassociate, contract and drop signed zeros;
//  - FLT_EVAL_METHOD != 0 means intermediates are kept wider than double
//    (x87 on 32-bit x86), so a sum rounds twice: once to 80 bits, once on store;
//  - on x86, an enabled FMA3, FMA4 or AVX-512F extension lets the compiler
//    emit fused multiply-adds (gcc's vectoriser forms vfmaddsub even under
//    -ffp-contract=off).  The build turns all three off on the library's own
//    objects; these macros tell that the switch reached this translation unit.
// On other architectures fused instructions are part of the base set, and
// -ffp-contract=off, which no macro reports, is what keeps them out; the
// build matrix scans every library it builds for them.
#ifndef PLANEFIT_PLATFORM_PINNED_ARITHMETIC_H
#define PLANEFIT_PLATFORM_PINNED_ARITHMETIC_H

#include <cfloat>

#if defined(__FAST_MATH__)
#  error                                                                                                               \
      "planefit must not be compiled with -ffast-math: it reorders and contracts the operations that fix the result bits"
#endif

#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#  error                                                                                                               \
      "planefit needs FLT_EVAL_METHOD == 0 (each double operation rounded to double); on 32-bit x86 build with -msse2 -mfpmath=sse"
#endif

#if defined(__GNUC__) && (defined(__FMA__) || defined(__FMA4__) || defined(__AVX512F__) || defined(__AVX10_1__))
#  error                                                                                                               \
      "planefit must be compiled without FMA, FMA4 and AVX-512 (-mno-fma -mno-fma4 -mno-avx512f): their fused multiply-adds change the result bits"
#endif

#endif  // PLANEFIT_PLATFORM_PINNED_ARITHMETIC_H
