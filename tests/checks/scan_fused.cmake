# cmake -DOBJDUMP=<objdump> -DOBJECTS=<a|b|...> [-DEXPECT_FUSED=ON] [-DX86=ON] -P scan_fused.cmake
#
# Disassembles each of OBJECTS (objects, archives, shared libraries, DLLs,
# WebAssembly modules) and looks for fused multiply-add instructions, with the
# mnemonics of the architecture that objdump reports for the file:
#   default        fails on the first fused instruction
#   EXPECT_FUSED   the scan's self-test: fails unless every file holds one
#   X86            also requires a 512-bit and a 256-bit vsqrtpd (the lane
#                  solves) and a 512-bit vpermpd (the single fit's AVX-512
#                  second pass) among the files, so that a scan of the wrong
#                  objects cannot pass
# A file whose format has no entry below fails: a new architecture must bring
# its mnemonics before any build of it can pass.
#
include(${CMAKE_CURRENT_LIST_DIR}/FusedMnemonics.cmake)

string(REPLACE "|" ";" objects "${OBJECTS}")
if(NOT objects)
    message(FATAL_ERROR "nothing to scan")
endif()
set(seen_code OFF)
set(seen_zmm OFF)
set(seen_ymm OFF)
set(seen_pass OFF)
foreach(object IN LISTS objects)
    execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${object}
                    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} failed on ${object}:\n${errors}")
    endif()
    planefit_count_fused("${listing}" count first format)
    if(count LESS 0)
        message(FATAL_ERROR "${object}: no fused mnemonics known for file format '${format}'")
    endif()
    # An address, a colon, a tab and a mnemonic: the file has code to scan.
    # One object may be empty on this target (another target's vector path);
    # not all of them.
    if(listing MATCHES "[0-9a-f]:[ ]*\t[a-z]")
        set(seen_code ON)
    endif()
    if(EXPECT_FUSED)
        if(count EQUAL 0)
            message(FATAL_ERROR "${object} (${format}) was built to hold fused multiply-adds, "
                                "and the scan found none: it would pass anything")
        endif()
        message(STATUS "${object} (${format}): ${count} fused instructions found, first: ${first}")
    elseif(count GREATER 0)
        message(FATAL_ERROR "${count} fused multiply-adds in ${object} (${format}), first:\n${first}")
    endif()
    if(listing MATCHES "vsqrtpd[^\n]*%zmm")
        set(seen_zmm ON)
    endif()
    if(listing MATCHES "vsqrtpd[^\n]*%ymm")
        set(seen_ymm ON)
    endif()
    if(listing MATCHES "vpermpd[^\n]*%zmm")
        set(seen_pass ON)
    endif()
endforeach()
if(NOT seen_code)
    message(FATAL_ERROR "objdump shows no instructions in ${OBJECTS}")
endif()
if(X86 AND NOT (seen_zmm AND seen_ymm))
    message(FATAL_ERROR "no 512-bit or no 256-bit vsqrtpd in the objects: the scan did not see the vector paths")
endif()
if(X86 AND NOT seen_pass)
    message(FATAL_ERROR "no 512-bit vpermpd in the objects: the scan did not see the AVX-512 point-sum path")
endif()
list(LENGTH objects n)
if(NOT EXPECT_FUSED)
    message(STATUS "${n} files (${format}), no fused multiply-add: ${OBJECTS}")
endif()
