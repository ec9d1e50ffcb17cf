# A shared library's whole dynamic interface is one undecorated function,
# ENTRY (getBestFitPlane, or getBestFitPlanes for the batch library), and the
# file names its ABI in a SONAME.
#   cmake -DNM=... -DREADELF=... -DLIBRARY=... -DSONAME=... [-DENTRY=...] -P check_exports.cmake
if(NOT DEFINED ENTRY)
    set(ENTRY getBestFitPlane)
endif()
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
set(names "")
set(kinds "")
foreach(line IN LISTS lines)
    # "<address> <type> <name>"; absolute symbols may have no address
    if(line MATCHES "([A-Za-z]) ([^ ]+)$")
        list(APPEND kinds "${CMAKE_MATCH_1}")
        list(APPEND names "${CMAKE_MATCH_2}")
    endif()
endforeach()
if(NOT names STREQUAL ENTRY)
    message(FATAL_ERROR "defined dynamic symbols of ${LIBRARY} are [${names}], expected exactly [${ENTRY}]:\n${symbols}")
endif()
if(NOT kinds STREQUAL "T")
    message(FATAL_ERROR "${ENTRY} is of type ${kinds}, expected a global function (T)")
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
message(STATUS "exports: ${names}; SONAME ${CMAKE_MATCH_1}")
