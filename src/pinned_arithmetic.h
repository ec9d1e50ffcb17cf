// Every translation unit of the library includes this first.  The library's
// output is fixed to the last bit by the order of its operations, which holds
// only when each double operation is rounded to double on its own.  Two build
// modes break that silently, so they stop the build instead:
//  - fast-math lets the compiler reassociate, contract and drop signed zeros;
//  - FLT_EVAL_METHOD != 0 means intermediates are kept wider than double
//    (x87 on 32-bit x86), so a sum rounds twice: once to 80 bits, once on store.
// Contraction into fused multiply-adds is switched off by the build itself
// (-ffp-contract=off, and -mno-fma on x86): there is no macro to test for it.
#ifndef PLANEFIT_PINNED_ARITHMETIC_H
#define PLANEFIT_PINNED_ARITHMETIC_H

#include <cfloat>

#if defined(__FAST_MATH__)
#error "planefit must not be compiled with -ffast-math: it reorders and contracts the operations that fix the result bits"
#endif

#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "planefit needs FLT_EVAL_METHOD == 0 (each double operation rounded to double); on 32-bit x86 build with -msse2 -mfpmath=sse"
#endif

#endif  // PLANEFIT_PINNED_ARITHMETIC_H
