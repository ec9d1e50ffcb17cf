# cmake -DCOMPILER=<c++> -DSOURCES=<a|b> -DINCLUDES=<dir|dir> -DFLAGS=<flag> -DMESSAGE=<text> -P expect_build_error.cmake
# Compiles each source (syntax only) with FLAGS; passes when every one fails
# and its diagnostics contain MESSAGE.
string(REPLACE "|" ";" SOURCES "${SOURCES}")
string(REPLACE "|" ";" INCLUDES "${INCLUDES}")
if(NOT SOURCES)
    message(FATAL_ERROR "no sources to compile")
endif()
foreach(dir IN LISTS INCLUDES)
    list(APPEND include_flags "-I${dir}")
endforeach()
separate_arguments(extra_flags UNIX_COMMAND "${FLAGS}")
foreach(src IN LISTS SOURCES)
    execute_process(
        COMMAND ${COMPILER} -std=c++17 -fsyntax-only ${extra_flags} ${include_flags} ${src}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(rc EQUAL 0)
        message(FATAL_ERROR "${src} compiled with ${FLAGS}; it must refuse")
    endif()
    string(FIND "${out}${err}" "${MESSAGE}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${src} failed with ${FLAGS}, but not with \"${MESSAGE}\":\n${err}")
    endif()
    message(STATUS "${src}: refused with ${FLAGS} as expected")
endforeach()
