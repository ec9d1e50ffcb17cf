# cmake -DCOMPILER=<c++> -DSOURCE=<file> -DINCLUDES=<dir|dir> -DOPTIONS=<opt|opt>
#       [-DDEFINES=<macro|macro>] -DEXPECT=<error|success> [-DMESSAGE=<text>] -P compile_check.cmake
# Compiles SOURCE (syntax only) with OPTIONS and the macros DEFINES.  EXPECT=error passes when the
# compiler refuses it with MESSAGE among its diagnostics, EXPECT=success
# when it compiles.
string(REPLACE "|" ";" INCLUDES "${INCLUDES}")
string(REPLACE "|" ";" OPTIONS "${OPTIONS}")
string(REPLACE "|" ";" DEFINES "${DEFINES}")
foreach(dir IN LISTS INCLUDES)
    list(APPEND OPTIONS "-I${dir}")
endforeach()
foreach(macro IN LISTS DEFINES)
    list(APPEND OPTIONS "-D${macro}")
endforeach()
execute_process(
    COMMAND ${COMPILER} -std=c++17 -fsyntax-only ${OPTIONS} ${SOURCE}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXPECT STREQUAL "success")
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${SOURCE} with ${OPTIONS} does not compile:\n${out}${err}")
    endif()
    message(STATUS "${SOURCE}: compiles")
    return()
endif()
if(rc EQUAL 0)
    message(FATAL_ERROR "${SOURCE} with ${OPTIONS} compiled; it must be refused")
endif()
string(FIND "${out}${err}" "${MESSAGE}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${SOURCE} was refused, but not with \"${MESSAGE}\":\n${out}${err}")
endif()
message(STATUS "${SOURCE}: refused as expected")
