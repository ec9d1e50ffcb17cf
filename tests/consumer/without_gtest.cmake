# A machine without GoogleTest: a plain configure of the source tree must
# build the library and fitplane, run the bundled example and install, as
# the quick start and the install instructions promise.
#   cmake -DSOURCE=... -DWORK=... -DGENERATOR=... -DC_COMPILER=... -DCXX_COMPILER=...
#         -DLIBDIR=... -P without_gtest.cmake
file(REMOVE_RECURSE "${WORK}")
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()
run(${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/build" -G "${GENERATOR}" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -UPLANEFIT_GTEST_SOURCE_DIR)
run(${CMAKE_COMMAND} --build "${WORK}/build" --target run-example)
if(NOT output MATCHES "plane: -0\\.22586527634765913 0\\.36114696880250347 0\\.90474181060961212 -1\\.8097493144201175")
    message(FATAL_ERROR "run-example did not print the bundled patch's plane:\n${output}")
endif()
run(${CMAKE_COMMAND} --build "${WORK}/build")
run(${CMAKE_COMMAND} --install "${WORK}/build" --prefix "${WORK}/prefix")
foreach(file include/planefit.h ${LIBDIR}/libplanefit.so.1 bin/fitplane)
    if(NOT EXISTS "${WORK}/prefix/${file}")
        message(FATAL_ERROR "the install without GoogleTest has no ${file}")
    endif()
endforeach()
