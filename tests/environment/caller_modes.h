// The floating-point modes a caller can leave set when it calls the library,
// as this test sets and reads them: the rounding direction through <fenv.h>,
// and flush-to-zero, denormals-are-zero, default-NaN and trap enables
// through the architecture's control register, which <fenv.h> does not
// reach.  controlBits() is the part of that register a call must hand back
// unchanged (the sticky exception flags are left out: a fit may raise them).
#ifndef PLANEFIT_TEST_CALLER_MODES_H
#define PLANEFIT_TEST_CALLER_MODES_H

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#  include <xmmintrin.h>
#endif

namespace planefit_env {

#if defined(__x86_64__) || defined(__i386__)
inline std::uint64_t controlRegister() { return _mm_getcsr(); }
inline void setControlRegister(std::uint64_t v) { _mm_setcsr(static_cast<unsigned>(v)); }
constexpr std::uint64_t kControlBits = 0xFFC0;  // MXCSR without its six flags
constexpr std::uint64_t kFlushToZero = 1u << 15, kDenormalsAreZero = 1u << 6;
#elif defined(__aarch64__)
inline std::uint64_t controlRegister()
{
    std::uint64_t v;
    __asm__ volatile("mrs %0, fpcr" : "=r"(v));
    return v;
}
inline void setControlRegister(std::uint64_t v) { __asm__ volatile("msr fpcr, %0" : : "r"(v)); }
constexpr std::uint64_t kControlBits = ~std::uint64_t(0);  // FPCR: control only
constexpr std::uint64_t kFlushToZero = 1u << 24, kDefaultNan = 1u << 25;
#elif defined(__arm__) && defined(__ARM_FP)
inline std::uint64_t controlRegister()
{
    std::uint32_t v;
    __asm__ volatile("vmrs %0, fpscr" : "=r"(v));
    return v;
}
inline void setControlRegister(std::uint64_t v)
{
    __asm__ volatile("vmsr fpscr, %0" : : "r"(static_cast<std::uint32_t>(v)));
}
constexpr std::uint64_t kControlBits = 0x07FF9F00;
constexpr std::uint64_t kFlushToZero = 1u << 24, kDefaultNan = 1u << 25;
#elif defined(__powerpc64__)
inline std::uint64_t controlRegister()
{
    double d;
    __asm__ volatile("mffs %0" : "=f"(d));
    std::uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    return v;
}
inline void setControlRegister(std::uint64_t v)
{
    double d;
    std::memcpy(&d, &v, sizeof d);
    __asm__ volatile("mtfsf 0xff, %0" : : "f"(d));
}
constexpr std::uint64_t kControlBits = 0xFF;  // RN, NI and the trap enables
constexpr std::uint64_t kNonIeee = 1u << 2;
#elif defined(__s390x__)
inline std::uint64_t controlRegister()
{
    std::uint32_t v;
    __asm__ volatile("efpc %0" : "=d"(v));
    return v;
}
inline void setControlRegister(std::uint64_t v) { __asm__ volatile("sfpc %0" : : "d"(static_cast<std::uint32_t>(v))); }
constexpr std::uint64_t kControlBits = 0xFF000007;  // trap masks, binary rounding
#elif defined(__riscv)
inline std::uint64_t controlRegister()
{
    unsigned long v;
    __asm__ volatile("frrm %0" : "=r"(v));
    return v;
}
inline void setControlRegister(std::uint64_t v) { __asm__ volatile("fsrm %0" : : "r"(static_cast<unsigned long>(v))); }
constexpr std::uint64_t kControlBits = 0x7;
#else
inline std::uint64_t controlRegister() { return 0; }
inline void setControlRegister(std::uint64_t) {}
constexpr std::uint64_t kControlBits = 0;
#endif

inline std::uint64_t controlBits() { return controlRegister() & kControlBits; }

struct CallerMode {
    const char *name;
    int rounding;           // an FE_ rounding macro
    std::uint64_t setBits;  // raised in the control register
    int traps;              // FE_ exceptions unmasked with feenableexcept (glibc)
};

// Every mode this architecture has, default first.
inline std::vector<CallerMode> callerModes()
{
    std::vector<CallerMode> m;
    m.push_back({"default", FE_TONEAREST, 0, 0});
#if defined(FE_UPWARD)
    m.push_back({"upward", FE_UPWARD, 0, 0});
#endif
#if defined(FE_DOWNWARD)
    m.push_back({"downward", FE_DOWNWARD, 0, 0});
#endif
#if defined(FE_TOWARDZERO)
    m.push_back({"toward-zero", FE_TOWARDZERO, 0, 0});
#endif
#if defined(__x86_64__) || defined(__i386__)
    m.push_back({"ftz", FE_TONEAREST, kFlushToZero, 0});
    m.push_back({"daz", FE_TONEAREST, kDenormalsAreZero, 0});
    m.push_back({"ftz+daz", FE_TONEAREST, kFlushToZero | kDenormalsAreZero, 0});
    m.push_back({"ftz+daz+upward", FE_UPWARD, kFlushToZero | kDenormalsAreZero, 0});
#elif defined(__aarch64__) || (defined(__arm__) && defined(__ARM_FP))
    m.push_back({"fz", FE_TONEAREST, kFlushToZero, 0});
    m.push_back({"fz+dn", FE_TONEAREST, kFlushToZero | kDefaultNan, 0});
    m.push_back({"fz+downward", FE_DOWNWARD, kFlushToZero, 0});
#elif defined(__powerpc64__)
    m.push_back({"non-ieee", FE_TONEAREST, kNonIeee, 0});
#endif
#if defined(__GLIBC__) && defined(FE_INVALID) && defined(FE_DIVBYZERO) && defined(FE_OVERFLOW)
    m.push_back({"traps", FE_TONEAREST, 0, FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW});
#endif
    return m;
}

// Sets the mode; false when the platform refuses it (trap enables on
// processors without trapping).
inline bool enter(const CallerMode &mode)
{
    if (std::fesetround(mode.rounding) != 0) return false;
    if (mode.setBits) setControlRegister(controlRegister() | mode.setBits);
    if ((controlRegister() & mode.setBits) != mode.setBits) return false;
#if defined(__GLIBC__)
    if (mode.traps && feenableexcept(mode.traps) == -1) return false;
#endif
    return true;
}

// Back to the default environment of a fresh thread.
inline void leave() { std::fesetenv(FE_DFL_ENV); }

}  // namespace planefit_env

#endif  // PLANEFIT_TEST_CALLER_MODES_H
