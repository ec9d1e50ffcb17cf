# 32-bit x86.  The library pins SSE2 arithmetic for itself; the x87 unit
# would keep intermediates in 80 bits.  An x86-64 kernel runs these binaries
# directly: they name the cross toolchain's own loader and libraries, so no
# 32-bit runtime needs to be installed on the host and no emulator is used.
set(PLANEFIT_CROSS_TRIPLE i686-linux-gnu)
set(PLANEFIT_CROSS_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

# The tests that include the solver's headers meet the same FLT_EVAL_METHOD
# guard as the library, so the whole build uses SSE2 doubles.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(_planefit_i686_lib /usr/i686-linux-gnu/lib)
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,--dynamic-linker=${_planefit_i686_lib}/ld-linux.so.2 -Wl,-rpath,${_planefit_i686_lib} -Wl,--disable-new-dtags")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath,${_planefit_i686_lib} -Wl,--disable-new-dtags")
