# Shared part of the Windows toolchain files: Debian's mingw-w64 cross
# compilers, the including file having set PLANEFIT_MINGW_TRIPLE.  The
# programs are linked statically (the compiler's runtime and the C++ library
# included), so that they start under Windows, or wine, with nothing beside
# them but the planefit DLL; ctest runs them under wine.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${PLANEFIT_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PLANEFIT_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${PLANEFIT_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PLANEFIT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

if(PLANEFIT_MINGW_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PLANEFIT_MINGW_WINE})
endif()
