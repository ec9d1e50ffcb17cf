# 32-bit ARM, hard-float ABI (Debian armhf: ARMv7-A with VFPv3-D16, Thumb-2),
# run under qemu-user.  VFPv3 has no fused multiply-add; the build targets the
# Debian baseline, which -mfpu=vfpv3-d16 states explicitly, so no vfma can be
# chosen by the compiler either.
set(PLANEFIT_CROSS_TRIPLE arm-linux-gnueabihf)
set(PLANEFIT_CROSS_PROCESSOR armv7l)
set(PLANEFIT_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

# 64-bit file offsets: a 32-bit readdir() otherwise fails with EOVERFLOW
# under qemu-user on ext4, whose directory cookies are 64-bit hashes for what
# the host kernel sees as a 64-bit process.
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard -D_FILE_OFFSET_BITS=64")
