# A machine without GoogleTest: the quick start's `cmake --workflow --preset
# example` (its configure and build presets, in a copy of the source tree)
# must fit the bundled example, and a plain configure must build and install
# the library and fitplane, as the install instructions promise.
#   cmake -DSOURCE=... -DWORK=... -DGENERATOR=... -DC_COMPILER=... -DCXX_COMPILER=...
#         -DLIBDIR=... [-DWITH_BATCH=ON] [-DWITH_NORMALS=ON] -P without_gtest.cmake
file(REMOVE_RECURSE "${WORK}")
function(run)
    cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "" ${ARGN})
    if(NOT ARG_WORKING_DIRECTORY)
        set(ARG_WORKING_DIRECTORY "${WORK}")
    endif()
    file(MAKE_DIRECTORY "${ARG_WORKING_DIRECTORY}")
    execute_process(COMMAND ${ARG_UNPARSED_ARGUMENTS} WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${ARG_UNPARSED_ARGUMENTS}\n${out}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()
file(COPY "${SOURCE}/" DESTINATION "${WORK}/tree"
    PATTERN ".git" EXCLUDE PATTERN "build" EXCLUDE PATTERN "build-*" EXCLUDE PATTERN "__pycache__" EXCLUDE)
run(${CMAKE_COMMAND} --preset default -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    WORKING_DIRECTORY "${WORK}/tree")
if(NOT output MATCHES "GoogleTest not found")
    message(FATAL_ERROR "the configure did not say that the suite is left out:\n${output}")
endif()
run(${CMAKE_COMMAND} --build --preset example WORKING_DIRECTORY "${WORK}/tree")
if(NOT output MATCHES "plane: -0\\.22586527634765913 0\\.36114696880250347 0\\.90474181060961212 -1\\.8097493144201175")
    message(FATAL_ERROR "the example preset did not print the bundled patch's plane:\n${output}")
endif()

run(${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/build" -G "${GENERATOR}" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -UPLANEFIT_GTEST_SOURCE_DIR)
run(${CMAKE_COMMAND} --build "${WORK}/build" --target run-example)
if(NOT output MATCHES "plane: -0\\.22586527634765913 0\\.36114696880250347 0\\.90474181060961212 -1\\.8097493144201175")
    message(FATAL_ERROR "run-example did not print the bundled patch's plane:\n${output}")
endif()
run(${CMAKE_COMMAND} --build "${WORK}/build")
run(${CMAKE_COMMAND} --install "${WORK}/build" --prefix "${WORK}/prefix")
set(installed include/planefit.h ${LIBDIR}/libplanefit.so.1 bin/fitplane)
if(WITH_BATCH)
    list(APPEND installed include/planefit_batch.h ${LIBDIR}/libplanefit_batch.so.1)
endif()
if(WITH_NORMALS)
    list(APPEND installed include/planefit_normals.h ${LIBDIR}/libplanefit_normals.so.1)
endif()
foreach(file IN LISTS installed)
    if(NOT EXISTS "${WORK}/prefix/${file}")
        message(FATAL_ERROR "the install without GoogleTest has no ${file}")
    endif()
endforeach()
