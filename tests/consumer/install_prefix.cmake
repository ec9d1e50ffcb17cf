# Installs the build tree into a fresh prefix and checks what landed there:
# exactly the expected files, the SONAME links pointing the right way, an
# export that names only planefit::planefit (and planefit::batch,
# planefit::normals, and the archives planefit::planefit_static and
# planefit::batch_static), and pkg-config files that point at this prefix.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DCONFIG=... -DLIBDIR=... -DVERSION=...
#         -DSOVERSION=... -DWITH_FITPLANE=ON|OFF -DWITH_BATCH=ON|OFF -DWITH_NORMALS=ON|OFF
#         -DWITH_STATIC=ON|OFF
#         -P install_prefix.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --config "${CONFIG}"
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

string(TOLOWER "${CONFIG}" config)
set(expected
    include/planefit.h
    include/planefit_version.h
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
    list(APPEND expected bin/fitplane share/man/man1/fitplane.1)
endif()
if(WITH_STATIC)
    list(APPEND expected ${LIBDIR}/libplanefit.a)
    if(WITH_BATCH)
        list(APPEND expected ${LIBDIR}/libplanefit_batch.a)
    endif()
endif()
set(libraries planefit)
if(WITH_BATCH)
    list(APPEND libraries planefit_batch)
    list(APPEND expected
        include/planefit_batch.h
        ${LIBDIR}/libplanefit_batch.so
        ${LIBDIR}/libplanefit_batch.so.${SOVERSION}
        ${LIBDIR}/libplanefit_batch.so.${VERSION}
        ${LIBDIR}/pkgconfig/planefit_batch.pc)
endif()
if(WITH_NORMALS)
    list(APPEND libraries planefit_normals)
    list(APPEND expected
        include/planefit_normals.h
        ${LIBDIR}/libplanefit_normals.so
        ${LIBDIR}/libplanefit_normals.so.${SOVERSION}
        ${LIBDIR}/libplanefit_normals.so.${VERSION}
        ${LIBDIR}/pkgconfig/planefit_normals.pc)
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
foreach(name IN LISTS libraries)
    foreach(link_target IN ITEMS "lib${name}.so.${SOVERSION}:lib${name}.so.${VERSION}"
                                 "lib${name}.so:lib${name}.so.${SOVERSION}")
        string(REPLACE ":" ";" pair "${link_target}")
        list(GET pair 0 link)
        list(GET pair 1 target)
        file(READ_SYMLINK "${lib}/${link}" points_to)
        if(NOT points_to STREQUAL target)
            message(FATAL_ERROR "${link} points to '${points_to}', expected '${target}'")
        endif()
    endforeach()
    if(IS_SYMLINK "${lib}/lib${name}.so.${VERSION}")
        message(FATAL_ERROR "lib${name}.so.${VERSION} should be the library itself, not a link")
    endif()
endforeach()

file(GLOB exports "${lib}/cmake/planefit/planefitTargets*.cmake")
foreach(export IN LISTS exports)
    file(READ "${export}" text)
    if(text MATCHES "planefit_objects|planefit_batch_objects|planefit_normals_objects")
        message(FATAL_ERROR "the internal object libraries leak into ${export}")
    endif()
endforeach()
# The imported targets: planefit::planefit, planefit::batch with the batch
# library, planefit::normals with the normals library.
file(READ "${lib}/cmake/planefit/planefitTargets.cmake" text)
string(REGEX MATCHALL "add_library\\(planefit::[A-Za-z_]+" imported "${text}")
string(REPLACE "add_library(" "" imported "${imported}")
set(expected_targets planefit::planefit)
if(WITH_BATCH)
    list(APPEND expected_targets planefit::batch)
endif()
if(WITH_NORMALS)
    list(APPEND expected_targets planefit::normals)
endif()
if(WITH_STATIC)
    list(APPEND expected_targets planefit::planefit_static)
    if(WITH_BATCH)
        list(APPEND expected_targets planefit::batch_static)
    endif()
endif()
if(NOT imported STREQUAL expected_targets)
    message(FATAL_ERROR "the CMake package defines [${imported}], expected [${expected_targets}]")
endif()

# The .pc files find the prefix from where they lie, so the prefix can move;
# each links its own library.
foreach(name IN LISTS libraries)
    file(STRINGS "${lib}/pkgconfig/${name}.pc" pc_prefix REGEX "^prefix=")
    if(NOT pc_prefix MATCHES "^prefix=\\\${pcfiledir}/([./]*)$")
        message(FATAL_ERROR "${name}.pc says '${pc_prefix}', expected a prefix relative to \${pcfiledir}")
    endif()
    get_filename_component(pc_resolved "${lib}/pkgconfig/${CMAKE_MATCH_1}" REALPATH)
    get_filename_component(prefix_resolved "${PREFIX}" REALPATH)
    if(NOT pc_resolved STREQUAL prefix_resolved)
        message(FATAL_ERROR "${name}.pc's prefix resolves to '${pc_resolved}', expected '${prefix_resolved}'")
    endif()
    file(STRINGS "${lib}/pkgconfig/${name}.pc" pc_libs REGEX "^Libs:")
    if(NOT pc_libs STREQUAL "Libs: -L\${libdir} -l${name}")
        message(FATAL_ERROR "${name}.pc says '${pc_libs}'")
    endif()
endforeach()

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
