# 64-bit POWER, little-endian; tests run under qemu-ppc64le.
set(PLANEFIT_CROSS_TRIPLE powerpc64le-linux-gnu)
set(PLANEFIT_CROSS_PROCESSOR ppc64le)
set(PLANEFIT_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
