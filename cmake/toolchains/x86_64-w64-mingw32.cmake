# 64-bit Windows with mingw-w64, run under wine.
set(PLANEFIT_MINGW_TRIPLE x86_64-w64-mingw32)
set(PLANEFIT_MINGW_WINE wine)
include(${CMAKE_CURRENT_LIST_DIR}/windows-mingw.cmake)
