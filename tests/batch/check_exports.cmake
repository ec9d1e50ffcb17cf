# The batch library's whole dynamic interface is getBestFitPlanes, a global
# function, and the file names its ABI in a SONAME.
#   cmake -DNM=... -DREADELF=... -DLIBRARY=... -DSONAME=... -P check_exports.cmake
foreach(var NM READELF LIBRARY SONAME)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} not given")
    endif()
endforeach()

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${err}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(defined "")
foreach(line IN LISTS lines)
    if(line MATCHES "([A-Za-z]) ([^ ]+)$")  # "<address> <type> <name>"
        list(APPEND defined "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    endif()
endforeach()
if(NOT defined STREQUAL "T getBestFitPlanes")
    message(FATAL_ERROR "defined dynamic symbols of ${LIBRARY} are [${defined}], "
                        "expected exactly the function getBestFitPlanes (T):\n${symbols}")
endif()

execute_process(COMMAND ${READELF} -d ${LIBRARY}
                OUTPUT_VARIABLE dynamic ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${READELF} failed on ${LIBRARY}: ${err}")
endif()
if(NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[([^]\n]+)\\]")
    message(FATAL_ERROR "${LIBRARY} has no SONAME:\n${dynamic}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL SONAME)
    message(FATAL_ERROR "SONAME is ${CMAKE_MATCH_1}, expected ${SONAME}")
endif()
message(STATUS "exports: getBestFitPlanes; SONAME ${SONAME}")
