// The fused-instruction scan's own fixture: a product and a sum that the
// compiler may fuse, built with contraction on and the target's fused
// instructions enabled (see CMakeLists.txt).  The scan must find them here,
// or it would pass a library without having looked at anything it knows.

#if defined(__wasm_relaxed_simd__)
typedef double planefit_probe_f64x2 __attribute__((vector_size(16)));
#  if __has_builtin(__builtin_wasm_relaxed_madd_f64x2)
#    define PLANEFIT_PROBE_MADD __builtin_wasm_relaxed_madd_f64x2
#  else
#    define PLANEFIT_PROBE_MADD __builtin_wasm_fma_f64x2
#  endif
#endif

extern "C" {

double planefit_probe_scalar(double a, double b, double c) { return a * b + c; }

void planefit_probe_axpy(double *y, const double *x, double a, int n)
{
    for (int i = 0; i < n; ++i) y[i] = a * x[i] + y[i];
}

#if defined(PLANEFIT_PROBE_MADD)
planefit_probe_f64x2 planefit_probe_relaxed(planefit_probe_f64x2 a, planefit_probe_f64x2 b, planefit_probe_f64x2 c)
{
    return PLANEFIT_PROBE_MADD(a, b, c);
}
#endif
}
