# cmake -DOBJDUMP=<objdump> -DOBJECTS=<a|b|...> [-DEXPECT_FUSED=ON] [-DX86=ON] -P scan_fused.cmake
#
# Disassembles each of OBJECTS (objects, archives, shared libraries, DLLs,
# WebAssembly modules) and looks for fused multiply-add instructions, with the
# mnemonics of the architecture that objdump reports for the file:
#   default        fails on the first fused instruction
#   EXPECT_FUSED   the scan's self-test: fails unless every file holds one
#   X86            also requires a 512-bit and a 256-bit vsqrtpd among the
#                  files, so that a scan of the wrong objects cannot pass
# A file whose format has no entry below fails: a new architecture must bring
# its mnemonics before any build of it can pass.
#
# Each pattern matches a whole mnemonic, the field that follows the tab after
# the address.  ARM's vmla and vmls round the product before the sum (they
# are not fused) and are not matched; vfma, vfms, vfnma and vfnms are.
set(fused_x86 "([{][a-z0-9]+[}] )?v4?fc?n?m(add|sub)[a-z0-9]*")
set(fused_arm "vfn?m[as][a-z0-9.]*")
set(fused_aarch64 "(f|fn|fc|bf)m(ad|sb|la|ls|su)[a-z0-9.]*")
set(fused_power "(fn?m(add|sub)s?[.]?|x[sv]n?m(add|sub)[a-z]*|vn?m(add|sub)fp)")
set(fused_s390x "(m[as][ed]br?|[vw]fn?m[as](db|sb|xb)?)")
set(fused_riscv "(fn?m(add|sub)[.][sdhq]|vfw?n?m(acc|sac|add|sub)[.]v[vf])")
set(fused_wasm "f(32|64)x[0-9]+[.](relaxed_n?madd|fm[as])")

# The architecture of a file from objdump's "file format" line.
function(planefit_format_arch listing out)
    string(REGEX MATCH "file format ([^\n]+)" line "${listing}")
    set(format "${CMAKE_MATCH_1}")
    if(format MATCHES "x86-64|i386|x86_64")
        set(arch x86)
    elseif(format MATCHES "aarch64")
        set(arch aarch64)
    elseif(format MATCHES "arm")
        set(arch arm)
    elseif(format MATCHES "powerpc")
        set(arch power)
    elseif(format MATCHES "s390")
        set(arch s390x)
    elseif(format MATCHES "riscv")
        set(arch riscv)
    elseif(format MATCHES "^wasm")
        set(arch wasm)
    else()
        set(arch "")
    endif()
    set(${out} "${arch}" PARENT_SCOPE)
    set(${out}_format "${format}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" objects "${OBJECTS}")
if(NOT objects)
    message(FATAL_ERROR "nothing to scan")
endif()
set(seen_zmm OFF)
set(seen_ymm OFF)
foreach(object IN LISTS objects)
    execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${object}
                    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} failed on ${object}:\n${errors}")
    endif()
    planefit_format_arch("${listing}" arch)
    if(NOT arch)
        message(FATAL_ERROR "${object}: no fused mnemonics known for file format '${arch_format}'")
    endif()
    # An address, a colon, a tab and a mnemonic: the file has code to scan.
    if(NOT listing MATCHES "[0-9a-f]:[ ]*\t[a-z]")
        message(FATAL_ERROR "${object}: objdump shows no instructions")
    endif()
    string(REGEX MATCHALL "\t(${fused_${arch}})[ \t\n]" fused "${listing}")
    list(LENGTH fused count)
    if(EXPECT_FUSED)
        if(count EQUAL 0)
            message(FATAL_ERROR "${object} (${arch_format}) was built to hold fused multiply-adds, "
                                "and the ${arch} scan found none: it would pass anything")
        endif()
        list(GET fused 0 first)
        string(STRIP "${first}" first)
        message(STATUS "${object} (${arch_format}): ${count} fused instructions found, first ${first}")
    elseif(count GREATER 0)
        string(REGEX MATCH "[^\n]*\t(${fused_${arch}})[ \t\n][^\n]*" line "${listing}")
        message(FATAL_ERROR "${count} fused multiply-adds in ${object} (${arch_format}), first:\n${line}")
    endif()
    if(listing MATCHES "vsqrtpd[^\n]*%zmm")
        set(seen_zmm ON)
    endif()
    if(listing MATCHES "vsqrtpd[^\n]*%ymm")
        set(seen_ymm ON)
    endif()
endforeach()
if(X86 AND NOT (seen_zmm AND seen_ymm))
    message(FATAL_ERROR "no 512-bit or no 256-bit vsqrtpd in the objects: the scan did not see the vector paths")
endif()
list(LENGTH objects n)
if(NOT EXPECT_FUSED)
    message(STATUS "${n} files (${arch_format}), no fused multiply-add")
endif()
