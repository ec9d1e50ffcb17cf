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

# planefit_add_objects(<target>
#     SOURCES <folder or file under src/>...
#     [NO_SLP_VECTORIZE <folder or file>...]
#     [ALIGN_FUNCTIONS <folder or file>...]
#     [EXCEPTIONS <folder or file>...])
#
# The object library of one of planefit's libraries, from the layer folders
# (every .cpp in them) and files it lists, set up as every object of the
# libraries must be:
#   - position-independent, hidden by default (the export lists name the
#     entries), -fno-exceptions -fno-rtti, the warnings;
#   - the pinned arithmetic above;
#   - machine code, never link-time IR: a host's -flto must not recompile
#     the library under the host's flags, the static archive's symbols can
#     only be made local in real objects, and clang 14's LTO drops what the
#     ifunc resolvers call.
# Per-file settings, on GCC and Clang only:
#   NO_SLP_VECTORIZE  -fno-tree-slp-vectorize (GCC): no packing of separate
#                     scalar operations into vector registers
#   ALIGN_FUNCTIONS   -falign-functions=64 (x86): the functions start on a
#                     64-byte boundary, so that where the linker places the
#                     object cannot move a loop within the processor's fetch
#                     blocks
#   EXCEPTIONS        -fexceptions: for the one file that catches what the C++
#                     runtime throws (the normals' thread starter); placed after
#                     the target's -fno-exceptions, so it is the one that counts
function(planefit_add_objects target)
    cmake_parse_arguments(ARG "" "" "SOURCES;NO_SLP_VECTORIZE;ALIGN_FUNCTIONS;EXCEPTIONS" ${ARGN})
    foreach(list SOURCES NO_SLP_VECTORIZE ALIGN_FUNCTIONS EXCEPTIONS)
        set(files_${list})
        foreach(item IN LISTS ARG_${list})
            # Paths relative to the project, as the targets' SOURCES list them.
            if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${item})
                file(GLOB found CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src/${item}/*.cpp)
                list(SORT found)
                list(APPEND files_${list} ${found})
            elseif(EXISTS ${PROJECT_SOURCE_DIR}/src/${item})
                list(APPEND files_${list} src/${item})
            else()
                message(FATAL_ERROR "planefit_add_objects(${target}): no folder or file src/${item}")
            endif()
        endforeach()
    endforeach()

    add_library(${target} OBJECT ${files_SOURCES})
    target_include_directories(${target}
        PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
               $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>)
    target_compile_definitions(${target} PRIVATE PLANEFIT_BUILDING)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    planefit_pin_arithmetic(${target})
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -fno-exceptions -fno-rtti -fno-lto)
        set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF)
    endif()

    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND files_NO_SLP_VECTORIZE)
        set_property(SOURCE ${files_NO_SLP_VECTORIZE} TARGET_DIRECTORY ${target}
            APPEND PROPERTY COMPILE_OPTIONS -fno-tree-slp-vectorize)
    endif()
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND PLANEFIT_TARGET_X86 AND files_ALIGN_FUNCTIONS)
        set_property(SOURCE ${files_ALIGN_FUNCTIONS} TARGET_DIRECTORY ${target}
            APPEND PROPERTY COMPILE_OPTIONS -falign-functions=64)
    endif()
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND files_EXCEPTIONS)
        set_property(SOURCE ${files_EXCEPTIONS} TARGET_DIRECTORY ${target}
            APPEND PROPERTY COMPILE_OPTIONS -fexceptions)
    endif()
endfunction()
