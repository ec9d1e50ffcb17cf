# cmake -DSOURCE_DIR=<src> -P check_layers.cmake
# Every file of the libraries sits in a layer folder of src/, or directly in
# src/ as an entry (a .cpp file, getBestFitPlane's or getBestFitPlanes's),
# and includes only headers of its own layer or the layers below it, named
# by their folder.  Data flows down the layers, never back up:
#   entries > lanes > fit > passes > solver > records > platform
cmake_minimum_required(VERSION 3.20)

set(layers platform records solver passes fit lanes)
set(public_headers planefit.h planefit_batch.h)

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
list(SORT files)
set(faults "")
foreach(file IN LISTS files)
    if(file MATCHES "^([^/]+)/([^/]+)$")
        set(layer ${CMAKE_MATCH_1})
        list(FIND layers ${layer} rank)
        if(rank EQUAL -1)
            string(APPEND faults "\n  ${file}: ${layer}/ is no layer (${layers})")
            continue()
        endif()
    elseif(file MATCHES "^[^/]+\\.cpp$")
        list(LENGTH layers rank)  # an entry: above every layer
    else()
        string(APPEND faults "\n  ${file}: neither in a layer folder nor an entry (a .cpp file directly in src/)")
        continue()
    endif()

    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
        if(header IN_LIST public_headers)
            continue()
        endif()
        if(NOT header MATCHES "^([^/]+)/[^/]+$")
            string(APPEND faults "\n  ${file}: includes \"${header}\", which names no layer folder")
            continue()
        endif()
        list(FIND layers ${CMAKE_MATCH_1} included)
        if(included EQUAL -1)
            string(APPEND faults "\n  ${file}: includes \"${header}\", which names no layer folder")
        elseif(included GREATER rank)
            string(APPEND faults "\n  ${file}: includes \"${header}\", a header of a higher layer")
        endif()
    endforeach()
endforeach()

list(LENGTH files n)
if(faults)
    message(FATAL_ERROR "layers of ${SOURCE_DIR}:${faults}")
endif()
message(STATUS "${n} files, every include at its own layer or below")
