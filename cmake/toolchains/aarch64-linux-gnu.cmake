# 64-bit Arm, little-endian; tests run under qemu-aarch64.
set(PLANEFIT_CROSS_TRIPLE aarch64-linux-gnu)
set(PLANEFIT_CROSS_PROCESSOR aarch64)
set(PLANEFIT_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
