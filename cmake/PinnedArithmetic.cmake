# Floating-point mode of the library's own objects, set PRIVATE on the target
# so that no consumer flag (-ffp-contract=fast, -march=native, -O3) reaches it.
#   -ffp-contract=off  no a*b+c fused into one rounding (gcc fuses by default
#                      in GNU C++ mode wherever the target has FMA)
#   -mno-fma (x86)     even with contraction off, gcc 12's vectoriser emits
#                      vfmaddsub for the plane-rotation update when FMA is on
#   -fno-math-errno    sqrt compiles to the (correctly rounded) instruction
#                      instead of a libm call that may write errno
#   -msse2 -mfpmath=sse on 32-bit x86, so doubles are not kept in 80-bit x87
#                      registers and rounded twice
#   -fno-fast-math     in case a toolchain default turns it on
function(planefit_pin_arithmetic target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE
            -ffp-contract=off -fno-fast-math -fno-math-errno)
        if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
            target_compile_options(${target} PRIVATE -mno-fma)
            if(CMAKE_SIZEOF_VOID_P EQUAL 4)
                target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
            endif()
        endif()
    elseif(MSVC)
        target_compile_options(${target} PRIVATE /fp:precise /fp:contract-)
    endif()
endfunction()
