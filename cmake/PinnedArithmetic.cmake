# Floating-point mode of the library's own objects, set PRIVATE on the target
# so that no consumer flag (-ffp-contract=fast, -march=native, -O3) reaches it.
#   -ffp-contract=off  no a*b+c fused into one rounding (gcc fuses by default
#                      in GNU C++ mode wherever the target has FMA)
#   x86: -mno-fma -mno-fma4 -mno-avx512f
#                      contraction off is not enough: gcc 12's vectoriser forms
#                      vfmaddsub from a multiply and an add/subtract pair
#                      whatever -ffp-contract says.  Every fused instruction of
#                      x86 belongs to one of three extensions -- FMA3, FMA4
#                      (and XOP, which needs it) and AVX-512F (every AVX-512
#                      subset, AVX10 included, needs it) -- so with those three
#                      off no compiler can emit one.  pinned_arithmetic.h stops
#                      the build if any of them is still on.
#   -fno-math-errno    sqrt compiles to the (correctly rounded) instruction
#                      instead of a libm call that may write errno
#   -msse2 -mfpmath=sse on 32-bit x86, so doubles are not kept in 80-bit x87
#                      registers and rounded twice
#   -fno-fast-math     in case a toolchain default turns it on
# The target is told by what the compiler generates code for (its predefined
# macros under the flags in use), not by CMAKE_SYSTEM_PROCESSOR, which names
# the build host's processor when a toolchain file leaves it empty, and x86
# under emscripten.
include(CheckCXXSourceCompiles)

function(planefit_check_target_macro var condition)
    if(NOT DEFINED ${var})
        set(CMAKE_REQUIRED_QUIET ON)
        check_cxx_source_compiles("
#if !(${condition})
#error no
#endif
int main() { return 0; }" ${var})
    endif()
endfunction()

function(planefit_pin_arithmetic target)
    planefit_check_target_macro(PLANEFIT_TARGET_X86
        "defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)")
    planefit_check_target_macro(PLANEFIT_TARGET_X86_32 "defined(__i386__) || defined(_M_IX86)")
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE
            -ffp-contract=off -fno-fast-math -fno-math-errno)
        if(PLANEFIT_TARGET_X86)
            target_compile_options(${target} PRIVATE -mno-fma -mno-fma4 -mno-avx512f)
            if(PLANEFIT_TARGET_X86_32)
                target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
            endif()
        endif()
    elseif(MSVC)
        target_compile_options(${target} PRIVATE /fp:precise /fp:contract-)
    endif()
endfunction()
