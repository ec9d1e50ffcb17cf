# Shared part of the Windows toolchain files: Debian's mingw-w64 cross
# compilers, the including file having set PLANEFIT_MINGW_TRIPLE.  The
# programs are linked statically (the compiler's runtime and the C++ library
# included), so that they start under Windows, or wine, with nothing beside
# them but the planefit DLL; ctest runs them under wine.
#
# The compilers of the "posix" thread model are taken where they are
# installed (Debian: g++-mingw-w64-x86-64-posix, g++-mingw-w64-i686-posix):
# their C++ library has std::thread, which the normals library needs, and
# Debian's default <triple>-g++, of the "win32" model, lacks before gcc 13.
# The thread model changes the C++ library and its runtime, not the code
# generated for the fits.  PLANEFIT_MINGW_THREADS=win32 (or posix) picks one.
set(CMAKE_SYSTEM_NAME Windows)

if(NOT DEFINED PLANEFIT_MINGW_THREADS)
    set(PLANEFIT_MINGW_THREADS "$ENV{PLANEFIT_MINGW_THREADS}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PLANEFIT_MINGW_THREADS)  # the same compilers in checks
if(NOT PLANEFIT_MINGW_THREADS)
    find_program(PLANEFIT_MINGW_POSIX_CXX ${PLANEFIT_MINGW_TRIPLE}-g++-posix)
    if(PLANEFIT_MINGW_POSIX_CXX)
        set(PLANEFIT_MINGW_THREADS posix)
    endif()
endif()
if(PLANEFIT_MINGW_THREADS)
    set(CMAKE_C_COMPILER ${PLANEFIT_MINGW_TRIPLE}-gcc-${PLANEFIT_MINGW_THREADS})
    set(CMAKE_CXX_COMPILER ${PLANEFIT_MINGW_TRIPLE}-g++-${PLANEFIT_MINGW_THREADS})
else()
    set(CMAKE_C_COMPILER ${PLANEFIT_MINGW_TRIPLE}-gcc)
    set(CMAKE_CXX_COMPILER ${PLANEFIT_MINGW_TRIPLE}-g++)
endif()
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
