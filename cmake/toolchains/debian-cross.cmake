# Shared part of the cross toolchain files: Debian's cross compilers
# (g++-<triple>) with their target libraries under /usr/<triple>.  The including
# file sets PLANEFIT_CROSS_TRIPLE, PLANEFIT_CROSS_PROCESSOR and, when the
# binaries cannot run natively, PLANEFIT_CROSS_QEMU (the qemu-user binary).
# ctest then runs every test program under that emulator, with the target's
# loader and libraries taken from /usr/<triple>.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${PLANEFIT_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${PLANEFIT_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PLANEFIT_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${PLANEFIT_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(PLANEFIT_CROSS_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PLANEFIT_CROSS_QEMU} -L /usr/${PLANEFIT_CROSS_TRIPLE})
endif()
