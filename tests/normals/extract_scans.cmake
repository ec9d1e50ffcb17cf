# The real scans of the normals tests, taken from the archive of the Debian
# package libcgal-demo into DEST (emptied first):
#   cmake -DARCHIVE=<data.tar.gz> -DDEST=<folder> -DMEMBERS=<a,b,...> -P extract_scans.cmake
# Without the archive DEST stays empty and the scan tests skip themselves;
# an archive that lacks a member is an error.
string(REPLACE "," ";" MEMBERS "${MEMBERS}")
file(REMOVE_RECURSE "${DEST}")
file(MAKE_DIRECTORY "${DEST}")
if(NOT EXISTS "${ARCHIVE}")
    message(STATUS "${ARCHIVE} not found (Debian package libcgal-demo): the scan tests are skipped")
    return()
endif()
file(ARCHIVE_EXTRACT INPUT "${ARCHIVE}" DESTINATION "${DEST}" PATTERNS ${MEMBERS})
foreach(member IN LISTS MEMBERS)
    if(NOT EXISTS "${DEST}/${member}")
        message(FATAL_ERROR "${ARCHIVE} has no ${member}")
    endif()
endforeach()
message(STATUS "extracted from ${ARCHIVE}: ${MEMBERS}")
