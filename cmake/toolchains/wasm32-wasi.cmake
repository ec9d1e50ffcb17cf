# WebAssembly with WASI, compiled by clang against Debian's wasi-libc and
# libc++ (packages wasi-libc, libc++-14-dev-wasm32, libclang-rt-14-dev-wasm32);
# programs run under node's WASI (wasi-run.mjs beside this file).  WebAssembly
# has no shared libraries here, so the library is built as an archive.
# WebAssembly arithmetic is IEEE double with round-to-nearest and no fused
# instruction outside the relaxed-SIMD extension, which is not enabled.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

find_program(PLANEFIT_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PLANEFIT_NODE} --no-warnings ${CMAKE_CURRENT_LIST_DIR}/wasi-run.mjs)
