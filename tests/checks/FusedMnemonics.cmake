# The fused multiply-add mnemonics of each architecture, and the count of
# them in an objdump listing:
#   planefit_count_fused(<listing> <count-var> <first-var> <format-var>)
# sets <count-var> to the number of fused instructions (-1 when no
# architecture is known for the listing's file format), <first-var> to the
# listing's line of the first one, <format-var> to the file format.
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


function(planefit_count_fused listing count_var first_var format_var)
    planefit_format_arch("${listing}" arch)
    set(${format_var} "${arch_format}" PARENT_SCOPE)
    set(${first_var} "" PARENT_SCOPE)
    if(NOT arch)
        set(${count_var} -1 PARENT_SCOPE)
        return()
    endif()
    string(REGEX MATCHALL "\t(${fused_${arch}})[ \t\n]" fused "${listing}")
    list(LENGTH fused count)
    set(${count_var} ${count} PARENT_SCOPE)
    if(count GREATER 0)
        string(REGEX MATCH "[^\n]*\t(${fused_${arch}})[ \t\n][^\n]*" first "${listing}")
        string(STRIP "${first}" first)
        set(${first_var} "${first}" PARENT_SCOPE)
    endif()
endfunction()
