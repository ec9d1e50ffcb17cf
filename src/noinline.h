// PLANEFIT_NOINLINE keeps a function a call of its own, for where the order
// of other operations around the call matters (the floating-point
// environment switch around the fit).
#ifndef PLANEFIT_NOINLINE_H
#define PLANEFIT_NOINLINE_H

#if defined(__GNUC__)
#  define PLANEFIT_NOINLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#  define PLANEFIT_NOINLINE __declspec(noinline)
#else
#  define PLANEFIT_NOINLINE
#endif

#endif  // PLANEFIT_NOINLINE_H
