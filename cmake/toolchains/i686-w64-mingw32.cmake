# 32-bit Windows with mingw-w64, run under wine.  The library pins SSE2
# arithmetic for itself; a program of the same build that includes its
# headers would meet the FLT_EVAL_METHOD guard under x87, so SSE2 is the
# default for the whole build.
set(PLANEFIT_MINGW_TRIPLE i686-w64-mingw32)
set(PLANEFIT_MINGW_WINE wine)
include(${CMAKE_CURRENT_LIST_DIR}/windows-mingw.cmake)

set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
