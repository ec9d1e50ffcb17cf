# 64-bit RISC-V (rv64gc); tests run under qemu-riscv64.
set(PLANEFIT_CROSS_TRIPLE riscv64-linux-gnu)
set(PLANEFIT_CROSS_PROCESSOR riscv64)
set(PLANEFIT_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
