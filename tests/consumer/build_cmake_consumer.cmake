# Configures, builds and runs a CMake consumer project in a scratch copy.
#   -DSOURCE=<project dir> -DWORK=<scratch dir> -DGENERATOR=... -DCONFIG=...
#   -DC_COMPILER=... -DCXX_COMPILER=...   the compilers of the outer build
#   [-DPREFIX=<install prefix>]           passed as CMAKE_PREFIX_PATH; the
#                                         package must then be found there
#   [-DEXTRA_FILES=a;b]                   copied next to the project's files
#   [-DEMBED=<planefit source tree>]      linked as extern/planefit
#   [-DC_FLAGS=...] [-DCXX_FLAGS=...] [-DLINKER_FLAGS=...] the consumer's flags
#   [-DPROGRAMS=a;b]                      the programs to run (default: fit)
#   [-DSTATIC=ON]                         the programs must need no planefit
#                                         shared library (they link the archives)
# CONFIG may be empty: a consumer with no build type.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${SOURCE}/" DESTINATION "${WORK}/src")
foreach(extra IN LISTS EXTRA_FILES)
    file(COPY "${extra}" DESTINATION "${WORK}/src")
endforeach()
if(EMBED)
    file(MAKE_DIRECTORY "${WORK}/src/extern")
    file(CREATE_LINK "${EMBED}" "${WORK}/src/extern/planefit" SYMBOLIC)
endif()

set(args -S "${WORK}/src" -B "${WORK}/build" -G "${GENERATOR}" --no-warn-unused-cli
    "-DCMAKE_BUILD_TYPE=${CONFIG}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
if(PREFIX)
    list(APPEND args "-DCMAKE_PREFIX_PATH=${PREFIX}")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/../support/run_checked.cmake")

run("${CMAKE_COMMAND}" ${args})
if(PREFIX)
    # A planefit installed elsewhere on the machine must not be the one used.
    file(STRINGS "${WORK}/build/CMakeCache.txt" found REGEX "^planefit_DIR:")
    string(REGEX REPLACE "^[^=]*=" "" found "${found}")
    file(REAL_PATH "${found}" found)
    file(REAL_PATH "${PREFIX}" prefix)
    string(FIND "${found}/" "${prefix}/" at)
    if(NOT at EQUAL 0)
        message(FATAL_ERROR "planefit was found in ${found}, not under ${prefix}")
    endif()
endif()
if(CONFIG STREQUAL "")
    run("${CMAKE_COMMAND}" --build "${WORK}/build")
else()
    run("${CMAKE_COMMAND}" --build "${WORK}/build" --config "${CONFIG}")
endif()
if(NOT PROGRAMS)
    set(PROGRAMS fit)
endif()
foreach(program IN LISTS PROGRAMS)
    set(path "${WORK}/build/${program}")
    if(NOT CONFIG STREQUAL "" AND EXISTS "${WORK}/build/${CONFIG}/${program}")
        set(path "${WORK}/build/${CONFIG}/${program}")
    endif()
    if(STATIC)
        file(GET_RUNTIME_DEPENDENCIES EXECUTABLES "${path}" RESOLVED_DEPENDENCIES_VAR resolved
             UNRESOLVED_DEPENDENCIES_VAR unresolved)
        foreach(dependency IN LISTS resolved unresolved)
            if(dependency MATCHES "planefit")
                message(FATAL_ERROR "${program} needs ${dependency}: it should link the static archives")
            endif()
        endforeach()
    endif()
    run("${path}")
endforeach()
