# Builds msvc_consumer.c as an MSVC program (clang for <arch>-pc-windows-msvc,
# lld-link, no MinGW library) against the MSVC import libraries and runs it
# beside the DLLs.
#   cmake -DCLANG=... -DLLD_LINK=... -DARCH=x86_64|i686 -DSOURCE_DIR=<planefit source>
#         -DLIB_DIR=<dir of planefit.lib and planefit_batch.lib> -DDLLS=<the DLLs> -DWORK=<scratch>
#         [-DNORMALS=ON: planefit_normals.lib too] -DEMULATOR=wine -P msvc_import_library.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
if(ARCH STREQUAL "x86_64")
    set(machine x64)
else()
    set(machine x86)
endif()

set(libs ${LIB_DIR}/planefit.lib ${LIB_DIR}/planefit_batch.lib)
set(defines "")
if(NORMALS)
    list(APPEND libs ${LIB_DIR}/planefit_normals.lib)
    set(defines -DCHECK_NORMALS)
endif()

include("${CMAKE_CURRENT_LIST_DIR}/../support/run_checked.cmake")

run("${CLANG}" --target=${ARCH}-pc-windows-msvc -ffreestanding -O2 -std=c99 -Wall -Wextra -Werror ${defines}
    -I${SOURCE_DIR}/include -I${SOURCE_DIR}/tests/support
    -c ${CMAKE_CURRENT_LIST_DIR}/msvc_consumer.c -o ${WORK}/msvc_consumer.obj)
run("${LLD_LINK}" /nologo /machine:${machine} /subsystem:console /entry:mainCRTStartup /nodefaultlib
    ${WORK}/msvc_consumer.obj ${libs} /out:${WORK}/msvc_consumer.exe)
# The DLLs are found beside the program.
file(COPY ${DLLS} DESTINATION "${WORK}")
execute_process(COMMAND ${EMULATOR} ${WORK}/msvc_consumer.exe WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "msvc_consumer.exe exited with ${rc} (bits 0-3: getBestFitPlane's plane[i] differs, "
                        "4-7: getBestFitPlanes'; 8: getPointNormals failed, 9: its counts or lists, 10: its "
                        "planes differ from getBestFitPlanes' (wine reports a status above 255 as 1); other "
                        "values: it did not load or run)")
endif()
if(NORMALS)
    message("an MSVC-linked program imported getBestFitPlane, getBestFitPlanes and getPointNormals from "
            "${LIB_DIR}/*.lib: known bits, and the normals' planes are the batch's")
else()
    message("an MSVC-linked program imported getBestFitPlane and getBestFitPlanes from ${LIB_DIR}/*.lib: known bits")
endif()
