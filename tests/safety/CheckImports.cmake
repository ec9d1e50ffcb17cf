# cmake -DNM=<nm> -DLIBRARY=<shared library> [-DALLOW=<names>] -P CheckImports.cmake
#
# The shared library calls nothing outside itself, so its dynamic symbol
# table imports no function: the only undefined symbols are the weak hooks
# that the toolchain's shared-object start-up code (crtbegin) refers to
# whether or not anything uses them.  ALLOW names further imports that the
# build at hand may have (an unoptimised build calls the maths library's
# sqrt).
cmake_minimum_required(VERSION 3.20)

set(toolchain_hooks _ITM_deregisterTMCloneTable _ITM_registerTMCloneTable __cxa_finalize __gmon_start__)

execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${err}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(unexpected)
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*([A-Za-z])[ \t]+([^@ \t]+)")
        continue()
    endif()
    set(kind ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(name IN_LIST ALLOW)
        message(STATUS "allowed import: ${name}")
    elseif(kind STREQUAL "w" AND name IN_LIST toolchain_hooks)
        message(STATUS "toolchain hook: ${name}")
    else()
        list(APPEND unexpected "${kind} ${name}")
    endif()
endforeach()

if(unexpected)
    list(JOIN unexpected "\n  " shown)
    message(FATAL_ERROR "${LIBRARY} imports symbols from outside itself:\n  ${shown}")
endif()
if(ALLOW)
    message(STATUS "${LIBRARY} imports no function but the allowed ones")
else()
    message(STATUS "${LIBRARY} imports no function")
endif()
