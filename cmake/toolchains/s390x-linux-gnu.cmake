# IBM Z, big-endian: the byte order of every double read differs from the
# host's; tests run under qemu-s390x.
set(PLANEFIT_CROSS_TRIPLE s390x-linux-gnu)
set(PLANEFIT_CROSS_PROCESSOR s390x)
set(PLANEFIT_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
