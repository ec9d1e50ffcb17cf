// The floating-point environment a fit computes in.
//
// The result bits are those of IEEE-754 double operations rounded to nearest,
// with subnormal inputs and results kept as they are.  A caller may have
// changed that for its whole thread: a program linked with -ffast-math starts
// with flush-to-zero and denormals-are-zero on, games and audio code set them
// on purpose, interval code changes the rounding direction.  So every call
// looks at the processor's floating-point control register and, when it is
// not in the default state, runs the fit in the default state and then puts
// the caller's control bits back.
//
// Only the control bits are switched (rounding direction, flush-to-zero,
// denormals-are-zero, default-NaN, exception trap enables, ARM's vector
// length and stride); the sticky exception flags are left alone, so flags
// the caller had raised stay raised and flags the fit raises (inexact,
// invalid on NaN input, ...) are raised in the caller's environment as any
// arithmetic of its own would raise them.  With traps masked during the fit,
// no exception traps inside the library.  (On ppc64le a raised flag whose
// trap is enabled traps as soon as the enable is written back, so there the
// fit's flags of the traps the caller enabled are dropped instead.)
//
// The registers are read and written with single instructions (MXCSR on x86,
// FPCR on aarch64, FPSCR on 32-bit ARM and ppc64le, the FPC on s390x, frm on
// riscv64), not through <fenv.h>: no library call, no import, no system call.
// The common call, whose caller kept the default, pays one read and one
// compare.  Targets without a control register (WebAssembly) need nothing.
#ifndef PLANEFIT_PLATFORM_FP_ENVIRONMENT_H
#define PLANEFIT_PLATFORM_FP_ENVIRONMENT_H

#include <cstdint>

#include "platform/attributes.h"
#include "platform/pinned_arithmetic.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#  include <xmmintrin.h>
#endif

namespace planefit {

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)

// MXCSR: bits 0-5 exception flags, 6 denormals-are-zero, 7-12 exception
// masks, 13-14 rounding, 15 flush-to-zero.  Default: all masked, nearest.
#  define PLANEFIT_FP_CONTROL 1
using FpControlWord = std::uint32_t;
constexpr FpControlWord kFpControlMask = 0xFFC0u;
constexpr FpControlWord kFpControlDefault = 0x1F80u;
inline FpControlWord readFpControlWord() { return _mm_getcsr(); }
inline void writeFpControlWord(FpControlWord w) { _mm_setcsr(w); }

#elif defined(__aarch64__) && defined(__GNUC__)

// FPCR holds only control bits (the flags live in FPSR): rounding, FZ, DN,
// AHP, trap enables.  Default: all zero.
#  define PLANEFIT_FP_CONTROL 1
using FpControlWord = std::uint64_t;
constexpr FpControlWord kFpControlMask = ~FpControlWord(0);
constexpr FpControlWord kFpControlDefault = 0;
#  define PLANEFIT_FP_READ "mrs %0, fpcr"
#  define PLANEFIT_FP_WRITE "msr fpcr, %0"
#  define PLANEFIT_FP_WORD_REGISTER "r"

#elif defined(__arm__) && defined(__ARM_FP) && defined(__GNUC__)

// FPSCR: bits 0-4 and 7 flags, 8-12 and 15 trap enables, 16-18 vector
// length, 19 FZ16, 20-21 vector stride, 22-23 rounding, 24 FZ, 25 DN, 26 AHP,
// 28-31 comparison flags.  Default control: all zero.
#  define PLANEFIT_FP_CONTROL 1
using FpControlWord = std::uint32_t;
constexpr FpControlWord kFpControlMask = 0x07FF9F00u;
constexpr FpControlWord kFpControlDefault = 0;
#  define PLANEFIT_FP_READ "vmrs %0, fpscr"
#  define PLANEFIT_FP_WRITE "vmsr fpscr, %0"
#  define PLANEFIT_FP_WORD_REGISTER "r"

#elif defined(__powerpc64__) && defined(__GNUC__)

// FPSCR, low byte: 0-1 rounding, 2 non-IEEE (flush) mode, 3-7 trap enables
// (XE ZE UE OE VE).  Everything above it is status.  mffs/mtfsf move it
// through a floating-point register.
#  define PLANEFIT_FP_CONTROL 1
using FpControlWord = std::uint64_t;
constexpr FpControlWord kFpControlMask = 0xFFu;
constexpr FpControlWord kFpControlDefault = 0;
inline FpControlWord readFpControlWord()
{
    double d;
    __asm__ volatile("mffs %0" : "=f"(d) : : "memory");
    FpControlWord w;
    __builtin_memcpy(&w, &d, sizeof w);
    return w;
}
inline void writeFpControlWord(FpControlWord w)
{
    double d;
    __builtin_memcpy(&d, &w, sizeof d);
    __asm__ volatile("mtfsf 0xff, %0" : : "f"(d) : "memory");
}
// A raised flag whose trap is enabled traps at once on this architecture,
// in the very write that enables it.  So the flags of the traps the caller
// enables are dropped before its control bits go back: VX's causes (VE),
// OX (OE), UX (UE), ZX (ZE), XX (XE).  An exception the fit raised is then
// reported neither by a flag nor by a trap.
#  define PLANEFIT_FP_DROPS_TRAPPED_FLAGS 1
inline FpControlWord flagsTrappedBy(FpControlWord control)
{
    FpControlWord flags = 0;
    if (control & 0x80u) flags |= 0x01F80700u;  // VXSNAN ... VXVC, VXSOFT, VXSQRT, VXCVI
    if (control & 0x40u) flags |= 1u << 28;     // OX
    if (control & 0x20u) flags |= 1u << 27;     // UX
    if (control & 0x10u) flags |= 1u << 26;     // ZX
    if (control & 0x08u) flags |= 1u << 25;     // XX
    return flags;
}

#elif defined(__s390x__) && defined(__GNUC__)

// FPC: bits 24-31 trap masks, 16-23 flags, 8-15 data-exception code, 4-6
// decimal rounding, 0-2 binary rounding.  Default control: all zero.
#  define PLANEFIT_FP_CONTROL 1
using FpControlWord = std::uint32_t;
constexpr FpControlWord kFpControlMask = 0xFF000007u;
constexpr FpControlWord kFpControlDefault = 0;
#  define PLANEFIT_FP_READ "efpc %0"
#  define PLANEFIT_FP_WRITE "sfpc %0"
#  define PLANEFIT_FP_WORD_REGISTER "d"

#elif defined(__riscv) && defined(__riscv_flen) && defined(__GNUC__)

// frm: the dynamic rounding mode, 0 = nearest-even.  RISC-V has no
// flush-to-zero and no traps; the flags live in fflags.
#  define PLANEFIT_FP_CONTROL 1
using FpControlWord = unsigned long;
constexpr FpControlWord kFpControlMask = 0x7u;
constexpr FpControlWord kFpControlDefault = 0;
#  define PLANEFIT_FP_READ "frrm %0"
#  define PLANEFIT_FP_WRITE "fsrm %0"
#  define PLANEFIT_FP_WORD_REGISTER "r"

#endif

#if defined(PLANEFIT_FP_READ)
// One instruction each way between the control register and a register of
// the word's class (PLANEFIT_FP_WORD_REGISTER, an asm constraint).
inline FpControlWord readFpControlWord()
{
    FpControlWord w;
    __asm__ volatile(PLANEFIT_FP_READ : "=" PLANEFIT_FP_WORD_REGISTER(w) : : "memory");
    return w;
}
inline void writeFpControlWord(FpControlWord w)
{
    __asm__ volatile(PLANEFIT_FP_WRITE : : PLANEFIT_FP_WORD_REGISTER(w) : "memory");
}
#endif

// For code that switches its environment through <fenv.h> (the normals
// library, whose threads start in the caller's environment too): some C
// runtimes' fesetenv(FE_DFL_ENV) resets only the x87 unit and leaves MXCSR,
// and with it SSE's rounding and flush modes, as the caller set them.  These
// put the control register into the default state, and back, explicitly; the
// flags are left as they are.
inline void setDefaultFpControl()
{
#if defined(PLANEFIT_FP_CONTROL)
    writeFpControlWord((readFpControlWord() & ~kFpControlMask) | kFpControlDefault);
#endif
}

#if defined(PLANEFIT_FP_CONTROL)
using SavedFpControl = FpControlWord;
inline SavedFpControl saveFpControl() { return readFpControlWord() & kFpControlMask; }
inline void restoreFpControl(SavedFpControl control)
{
    writeFpControlWord((readFpControlWord() & ~kFpControlMask) | control);
}
#else
using SavedFpControl = int;
inline SavedFpControl saveFpControl() { return 0; }
inline void restoreFpControl(SavedFpControl) {}
#endif

// Runs fit(args...) in the default environment and returns its result.  fit
// must be a function that is not inlined here: the switch of the control
// register is ordered with the call, and no arithmetic of the fit can be
// moved across it by the compiler.  It is a template argument so that even
// an unoptimised build calls it directly, not through a pointer.
template <auto fit, class... Args> inline bool callInDefaultFpEnvironment(Args... args)
{
#if defined(PLANEFIT_FP_CONTROL)
    const FpControlWord caller = readFpControlWord();
    if ((caller & kFpControlMask) == kFpControlDefault) {
        return fit(args...);
    }
    writeFpControlWord((caller & ~kFpControlMask) | kFpControlDefault);
    const bool result = fit(args...);
    // The flags as the fit left them, the caller's control bits.
    FpControlWord now = readFpControlWord();
#  if defined(PLANEFIT_FP_DROPS_TRAPPED_FLAGS)
    now &= ~flagsTrappedBy(caller);
#  endif
    writeFpControlWord((now & ~kFpControlMask) | (caller & kFpControlMask));
    return result;
#else
    return fit(args...);
#endif
}

}  // namespace planefit

#endif  // PLANEFIT_PLATFORM_FP_ENVIRONMENT_H
