# planefit_add_fused_scan(<prefix> <file>...)
# Two tests over the machine code of the given files (generator expressions
# allowed), read by the target's objdump through scan_fused.cmake:
#   <prefix>.no_fused_instructions  no fused multiply-add in any of the files
#   <prefix>.scan_sees_fused        the same scan finds them in a probe object
#                                   built to hold them, so that it cannot pass
#                                   by knowing no mnemonic of this target
# Both carry the label "scan".  The probe is built by <prefix>_fused_probe.
# Nothing is added where the compiler is not gcc or clang, or no objdump is
# found.
set(PLANEFIT_SCAN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/scan_fused.cmake)
set(PLANEFIT_SCAN_PROBE ${CMAKE_CURRENT_LIST_DIR}/fused_probe.cpp)

include(CheckCXXSourceCompiles)
# What the compiler generates code for, from its predefined macros.
function(planefit_scan_target_is var condition)
    if(NOT DEFINED ${var})
        set(CMAKE_REQUIRED_QUIET ON)
        check_cxx_source_compiles("#if !(${condition})\n#error no\n#endif\nint main() { return 0; }" ${var})
    endif()
endfunction()

function(planefit_add_fused_scan prefix)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        return()
    endif()
    # llvm-objdump reads WebAssembly; elsewhere the toolchain's own objdump.
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^wasm" OR EMSCRIPTEN)
        find_program(PLANEFIT_OBJDUMP NAMES llvm-objdump llvm-objdump-14)
    else()
        set(PLANEFIT_OBJDUMP "${CMAKE_OBJDUMP}" CACHE FILEPATH "objdump for the target's machine code")
    endif()
    if(NOT PLANEFIT_OBJDUMP)
        message(WARNING "planefit: no objdump for this target, so the fused multiply-add scan is left out")
        return()
    endif()
    list(JOIN ARGN "|" scanned)
    add_test(NAME ${prefix}.no_fused_instructions
        COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${PLANEFIT_OBJDUMP} "-DOBJECTS=${scanned}" -P ${PLANEFIT_SCAN_SCRIPT})

    # The probe: contraction on, at an optimisation level that contracts, and
    # the target's fused instructions enabled where they are optional (x86's
    # FMA3, ARMv7's VFPv4, WebAssembly's relaxed SIMD).
    planefit_scan_target_is(PLANEFIT_PROBE_X86 "defined(__x86_64__) || defined(__i386__)")
    planefit_scan_target_is(PLANEFIT_PROBE_ARM32 "defined(__arm__) && !defined(__aarch64__)")
    set(probe ${prefix}_fused_probe)
    add_library(${probe} OBJECT ${PLANEFIT_SCAN_PROBE})
    target_compile_options(${probe} PRIVATE -O2 -ffp-contract=fast -fno-lto)
    if(PLANEFIT_PROBE_X86)
        target_compile_options(${probe} PRIVATE -mfma)
    elseif(PLANEFIT_PROBE_ARM32)
        target_compile_options(${probe} PRIVATE -mfpu=vfpv4)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^wasm" OR EMSCRIPTEN)
        target_compile_options(${probe} PRIVATE -msimd128 -mrelaxed-simd)
    endif()
    add_test(NAME ${prefix}.scan_sees_fused
        COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${PLANEFIT_OBJDUMP} -DEXPECT_FUSED=ON
                "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:${probe}>,|>" -P ${PLANEFIT_SCAN_SCRIPT})
    set_tests_properties(${prefix}.no_fused_instructions ${prefix}.scan_sees_fused PROPERTIES LABELS scan)
endfunction()
