#include "platform/cpu_features.h"

#include "platform/pinned_arithmetic.h"

namespace planefit {

#if defined(__x86_64__) || defined(__i386__)

namespace {

struct CpuidRegs {
    unsigned a, b, c, d;
};

PLANEFIT_UNINSTRUMENTED inline CpuidRegs cpuid(unsigned leaf, unsigned subleaf)
{
    CpuidRegs r;
#  if defined(__i386__) && defined(__PIC__)
    // ebx holds the GOT pointer in 32-bit PIC code: swap it out around cpuid.
    __asm__ volatile("xchg{l} {%%}ebx, %k1\n\tcpuid\n\txchg{l} {%%}ebx, %k1"
                     : "=a"(r.a), "=&r"(r.b), "=c"(r.c), "=d"(r.d)
                     : "0"(leaf), "2"(subleaf));
#  else
    __asm__ volatile("cpuid" : "=a"(r.a), "=b"(r.b), "=c"(r.c), "=d"(r.d) : "0"(leaf), "2"(subleaf));
#  endif
    return r;
}

}  // namespace

PLANEFIT_UNINSTRUMENTED bool cpuHasAvx2()
{
    if (cpuid(0, 0).a < 7) return false;
    const unsigned ecx1 = cpuid(1, 0).c;
    const bool osxsave = (ecx1 >> 27) & 1u;
    const bool avx = (ecx1 >> 28) & 1u;
    if (!osxsave || !avx) return false;
    // xgetbv(0): the register state the operating system saves on a switch.
    unsigned xcr0_lo, xcr0_hi;
    __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0u));
    (void)xcr0_hi;
    if ((xcr0_lo & 0x6u) != 0x6u) return false;  // SSE and AVX state
    return (cpuid(7, 0).b >> 5) & 1u;
}

PLANEFIT_UNINSTRUMENTED bool cpuHasAvx512f()
{
    if (cpuid(0, 0).a < 7) return false;
    const unsigned ecx1 = cpuid(1, 0).c;
    if (!((ecx1 >> 27) & 1u)) return false;  // OSXSAVE: xgetbv may run
    unsigned xcr0_lo, xcr0_hi;
    __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0u));
    (void)xcr0_hi;
    // SSE, AVX, opmask, upper halves of ZMM0-15, ZMM16-31.
    if ((xcr0_lo & 0xE6u) != 0xE6u) return false;
    return (cpuid(7, 0).b >> 16) & 1u;
}

#else

bool cpuHasAvx2() { return false; }
bool cpuHasAvx512f() { return false; }

#endif

}  // namespace planefit
