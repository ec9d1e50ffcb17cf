# Installs the build tree into a fresh prefix and checks what landed there:
# exactly the expected files, the SONAME links pointing the right way, an
# export that names only planefit::planefit, and a pkg-config file that
# points at this prefix.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DCONFIG=... -DLIBDIR=... -DVERSION=...
#         -DSOVERSION=... -DWITH_FITPLANE=ON|OFF -P install_prefix.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --config "${CONFIG}"
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

string(TOLOWER "${CONFIG}" config)
set(expected
    include/planefit.h
    ${LIBDIR}/libplanefit.so
    ${LIBDIR}/libplanefit.so.${SOVERSION}
    ${LIBDIR}/libplanefit.so.${VERSION}
    ${LIBDIR}/cmake/planefit/planefitConfig.cmake
    ${LIBDIR}/cmake/planefit/planefitConfigVersion.cmake
    ${LIBDIR}/cmake/planefit/planefitTargets.cmake
    ${LIBDIR}/cmake/planefit/planefitTargets-${config}.cmake
    ${LIBDIR}/pkgconfig/planefit.pc
    share/doc/libplanefit${SOVERSION}/changelog.gz
    share/doc/libplanefit${SOVERSION}/copyright
    share/doc/libplanefit-dev/changelog.gz
    share/doc/libplanefit-dev/copyright)
if(WITH_FITPLANE)
    list(APPEND expected bin/fitplane)
endif()
list(SORT expected)
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT found)
if(NOT found STREQUAL expected)
    set(missing ${expected})
    list(REMOVE_ITEM missing ${found})
    set(extra ${found})
    list(REMOVE_ITEM extra ${expected})
    message(FATAL_ERROR "installed files differ\n  missing: ${missing}\n  unexpected: ${extra}")
endif()

# Real file, SONAME link to it, development link to the SONAME link.
set(lib "${PREFIX}/${LIBDIR}")
foreach(link_target IN ITEMS "libplanefit.so.${SOVERSION}:libplanefit.so.${VERSION}"
                             "libplanefit.so:libplanefit.so.${SOVERSION}")
    string(REPLACE ":" ";" pair "${link_target}")
    list(GET pair 0 link)
    list(GET pair 1 target)
    file(READ_SYMLINK "${lib}/${link}" points_to)
    if(NOT points_to STREQUAL target)
        message(FATAL_ERROR "${link} points to '${points_to}', expected '${target}'")
    endif()
endforeach()
if(IS_SYMLINK "${lib}/libplanefit.so.${VERSION}")
    message(FATAL_ERROR "libplanefit.so.${VERSION} should be the library itself, not a link")
endif()

file(GLOB exports "${lib}/cmake/planefit/planefitTargets*.cmake")
foreach(export IN LISTS exports)
    file(READ "${export}" text)
    if(text MATCHES "planefit_objects")
        message(FATAL_ERROR "the internal object library leaks into ${export}")
    endif()
endforeach()

# planefit.pc finds the prefix from where it lies, so the prefix can move.
file(STRINGS "${lib}/pkgconfig/planefit.pc" pc_prefix REGEX "^prefix=")
if(NOT pc_prefix MATCHES "^prefix=\\\${pcfiledir}/([./]*)$")
    message(FATAL_ERROR "planefit.pc says '${pc_prefix}', expected a prefix relative to \${pcfiledir}")
endif()
get_filename_component(pc_resolved "${lib}/pkgconfig/${CMAKE_MATCH_1}" REALPATH)
get_filename_component(prefix_resolved "${PREFIX}" REALPATH)
if(NOT pc_resolved STREQUAL prefix_resolved)
    message(FATAL_ERROR "planefit.pc's prefix resolves to '${pc_resolved}', expected '${prefix_resolved}'")
endif()

# Same major version: any 1.x request up to this version is served, 0.x and
# 2.x are not, nor a newer minor than the one installed.
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
math(EXPR previous "${major} - 1")
math(EXPR next "${major} + 1")
string(REGEX MATCH "^[0-9]+\\.[0-9]+" major_minor "${VERSION}")
string(REGEX REPLACE "^[0-9]+\\.([0-9]+)$" "\\1" minor "${major_minor}")
math(EXPR newer_minor "${minor} + 1")
foreach(request IN ITEMS "${major}:TRUE" "${VERSION}:TRUE" "${major}.0:TRUE" "${previous}.9:FALSE"
                         "${next}:FALSE" "${major}.${newer_minor}:FALSE")
    string(REPLACE ":" ";" request "${request}")
    list(GET request 0 PACKAGE_FIND_VERSION)
    list(GET request 1 expected)
    string(REPLACE "." ";" parts "${PACKAGE_FIND_VERSION}.0.0")
    list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
    list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
    unset(PACKAGE_VERSION_COMPATIBLE)
    include("${lib}/cmake/planefit/planefitConfigVersion.cmake")
    if(NOT PACKAGE_VERSION_COMPATIBLE STREQUAL expected)
        message(FATAL_ERROR "find_package(planefit ${PACKAGE_FIND_VERSION}): compatible is "
                            "'${PACKAGE_VERSION_COMPATIBLE}', expected ${expected}")
    endif()
endforeach()
