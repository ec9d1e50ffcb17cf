# cmake -P fused_mnemonics.cmake
# The scan's mnemonic tables against instructions of each architecture, as
# objdump prints them: every fused multiply-add found, and the instructions
# that only look like one (a separately rounded multiply-accumulate, a
# maximum, an integer multiply-add) left alone.  Each case is a one-line
# listing of the file format objdump names.
include(${CMAKE_CURRENT_LIST_DIR}/FusedMnemonics.cmake)

# <file format> <fused (1) or not (0)> <instruction as objdump prints it>
set(cases
    "elf64-x86-64|1|vfmadd231sd %xmm2,%xmm1,%xmm0"
    "elf64-x86-64|1|vfmadd132pd %zmm2,%zmm1,%zmm0"
    "elf64-x86-64|1|vfnmsub213ss %xmm2,%xmm1,%xmm0"
    "elf64-x86-64|1|vfmaddsub231pd %ymm2,%ymm1,%ymm0"
    "elf64-x86-64|1|vfmsubadd132ps %ymm2,%ymm1,%ymm0"
    "elf64-x86-64|1|vfmaddpd %xmm3,%xmm2,%xmm1,%xmm0"
    "elf64-x86-64|1|vfnmaddsd %xmm3,%xmm2,%xmm1,%xmm0"
    "elf64-x86-64|1|v4fmaddps (%rax),%zmm4,%zmm0"
    "elf64-x86-64|1|vfcmaddcph %zmm2,%zmm1,%zmm0"
    "elf64-x86-64|1|{evex} vfmadd231sd %xmm2,%xmm1,%xmm0"
    "pei-x86-64|1|vfmadd213sd %xmm2,%xmm1,%xmm0"
    "pe-i386|1|vfmadd231sd %xmm2,%xmm1,%xmm0"
    "elf32-i386|1|vfmsub231sd %xmm2,%xmm1,%xmm0"
    "elf64-x86-64|0|vmulpd %zmm2,%zmm1,%zmm0"
    "elf64-x86-64|0|vaddsubpd %ymm2,%ymm1,%ymm0"
    "elf64-x86-64|0|vpmadd52luq %zmm2,%zmm1,%zmm0"
    "elf64-x86-64|0|vpmaddwd %ymm2,%ymm1,%ymm0"
    "elf64-x86-64|0|vfmulcph %zmm2,%zmm1,%zmm0"
    "elf64-x86-64|0|call 1040 <vfmadd_helper@plt>"
    "elf32-littlearm|1|vfma.f64 d16, d17, d18"
    "elf32-littlearm|1|vfms.f64 d16, d17, d18"
    "elf32-littlearm|1|vfnma.f64 d16, d17, d18"
    "elf32-littlearm|1|vfnms.f32 s0, s1, s2"
    "elf32-littlearm|1|vfma.f32 q8, q9, q10"
    "elf32-littlearm|0|vmla.f64 d16, d17, d18"
    "elf32-littlearm|0|vmls.f64 d16, d17, d18"
    "elf32-littlearm|0|vnmla.f64 d16, d17, d18"
    "elf32-littlearm|0|vmul.f64 d16, d17, d18"
    "elf32-littlearm|0|mla r0, r1, r2, r3"
    "elf64-littleaarch64|1|fmadd d0, d1, d2, d3"
    "elf64-littleaarch64|1|fmsub d0, d1, d2, d3"
    "elf64-littleaarch64|1|fnmadd s0, s1, s2, s3"
    "elf64-littleaarch64|1|fnmsub d0, d1, d2, d3"
    "elf64-littleaarch64|1|fmla v0.2d, v1.2d, v2.2d"
    "elf64-littleaarch64|1|fmls v0.2d, v1.2d, v2.d[1]"
    "elf64-littleaarch64|1|fmad z0.d, p0/m, z1.d, z2.d"
    "elf64-littleaarch64|0|fmul d0, d1, d2"
    "elf64-littleaarch64|0|fnmul d0, d1, d2"
    "elf64-littleaarch64|0|fmax d0, d1, d2"
    "elf64-littleaarch64|0|fmaxnm v0.2d, v1.2d, v2.2d"
    "elf64-littleaarch64|0|madd x0, x1, x2, x3"
    "elf64-littleaarch64|0|mla v0.4s, v1.4s, v2.4s"
    "elf64-powerpcle|1|fmadd f1,f1,f2,f3"
    "elf64-powerpcle|1|fnmsubs f1,f1,f2,f3"
    "elf64-powerpcle|1|fmadd. f1,f1,f2,f3"
    "elf64-powerpcle|1|xsmaddadp vs1,vs2,vs3"
    "elf64-powerpcle|1|xsnmsubmdp vs1,vs2,vs3"
    "elf64-powerpcle|1|xvmaddadp vs1,vs2,vs3"
    "elf64-powerpcle|1|xsmaddqp v2,v3,v4"
    "elf64-powerpcle|1|vmaddfp v2,v3,v4,v5"
    "elf64-powerpc|1|fmsub f1,f1,f2,f3"
    "elf64-powerpcle|0|fmul f1,f1,f2"
    "elf64-powerpcle|0|xsmuldp vs1,vs2,vs3"
    "elf64-powerpcle|0|maddld r3,r4,r5,r6"
    "elf64-s390|1|madbr %f4,%f0,%f2"
    "elf64-s390|1|msdbr %f4,%f0,%f2"
    "elf64-s390|1|madb %f2,%f0,0(%r1,%r3)"
    "elf64-s390|1|maebr %f4,%f0,%f2"
    "elf64-s390|1|wfmadb %v0,%v1,%v2,%v3"
    "elf64-s390|1|vfmsdb %v0,%v1,%v2,%v3"
    "elf64-s390|1|wfnmadb %v0,%v1,%v2,%v3"
    "elf64-s390|1|wfmaxb %v0,%v1,%v2,%v3"
    "elf64-s390|1|vfma %v0,%v1,%v2,%v3,0,3"
    "elf64-s390|0|mdbr %f0,%f2"
    "elf64-s390|0|wfmaxdb %v0,%v1,%v2,0"
    "elf64-s390|0|wfmaxxb %v0,%v1,%v2,0"
    "elf64-s390|0|vfmindb %v0,%v1,%v2,0"
    "elf64-s390|0|msgr %r1,%r2"
    "elf64-littleriscv|1|fmadd.d fa0,fa0,fa1,fa2"
    "elf64-littleriscv|1|fmsub.d fa0,fa0,fa1,fa2"
    "elf64-littleriscv|1|fnmadd.s fa0,fa0,fa1,fa2"
    "elf64-littleriscv|1|fnmsub.d fa0,fa0,fa1,fa2"
    "elf64-littleriscv|1|vfmacc.vv v8,v9,v10"
    "elf64-littleriscv|1|vfnmsac.vf v8,fa0,v10"
    "elf64-littleriscv|1|vfmadd.vv v8,v9,v10"
    "elf64-littleriscv|1|vfwmacc.vf v8,fa0,v10"
    "elf64-littleriscv|0|fmul.d fa0,fa0,fa1"
    "elf64-littleriscv|0|vfmul.vv v8,v9,v10"
    "elf64-littleriscv|0|vmacc.vv v8,v9,v10"
    "wasm|1|f64x2.relaxed_madd"
    "wasm|1|f32x4.relaxed_nmadd"
    "wasm|1|f64x2.fma"
    "wasm|0|f64x2.mul"
    "wasm|0|f64.add"
    "wasm|0|i32x4.relaxed_dot_i8x16_i7x16_add_s")

set(wrong "")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 format)
    list(GET fields 1 expected)
    list(GET fields 2 instruction)
    string(REGEX REPLACE "^([^ ]+) " "\\1\t" instruction "${instruction}")
    string(REGEX REPLACE "^([{][a-z]+[}])\t" "\\1 " instruction "${instruction}")
    planefit_count_fused("probe.o:     file format ${format}\n\n   10:\t${instruction}\n" count first shown)
    if(NOT count EQUAL expected)
        list(APPEND wrong "${format}: '${instruction}' counted ${count}, expected ${expected}")
    endif()
endforeach()
planefit_count_fused("probe.o:     file format elf32-vax\n\n   10:\tmulf2 r0,r1\n" count first shown)
if(NOT count EQUAL -1)
    list(APPEND wrong "a file format without mnemonics gave ${count}, not -1")
endif()
if(wrong)
    list(JOIN wrong "\n" wrong)
    message(FATAL_ERROR "the fused mnemonic tables are wrong:\n${wrong}")
endif()
list(LENGTH cases n)
message(STATUS "${n} instructions told apart as fused or not")
