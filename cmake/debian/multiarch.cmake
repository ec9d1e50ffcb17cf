# CPack post-build step: CPack's DEB generator (before CMake 3.31) has no
# Multi-Arch field, so each package is unpacked, given "Multi-Arch: same"
# and rebuilt by dpkg-deb.  Both packages qualify: their files lie under the
# multiarch library directory or are the same bytes on every architecture.
# A package that holds shared libraries with NEEDED entries (the normals
# library: libc, libm, the C++ runtime) gets the Depends dpkg-shlibdeps works
# out for them, as a package built by Debian's own tools would; CPack's
# SHLIBDEPS option is not used, as it also adds maintainer scripts that call
# ldconfig, which the ldconfig trigger does instead.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT deb MATCHES "\\.deb$")
        continue()
    endif()
    find_program(DPKG_DEB dpkg-deb)
    if(NOT DPKG_DEB)
        message(FATAL_ERROR "dpkg-deb (dpkg) is needed to mark the packages Multi-Arch: same")
    endif()
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND "${DPKG_DEB}" -R "${deb}" "${tree}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "dpkg-deb -R ${deb} failed")
    endif()
    file(READ "${tree}/DEBIAN/control" control)
    if(NOT control MATCHES "\nMulti-Arch:")
        string(REPLACE "\nDescription:" "\nMulti-Arch: same\nDescription:" control "${control}")
    endif()

    file(GLOB_RECURSE libraries LIST_DIRECTORIES false "${tree}/usr/lib/*.so.*")
    list(FILTER libraries EXCLUDE REGEX "/DEBIAN/")
    set(real_libraries "")
    foreach(library IN LISTS libraries)
        if(NOT IS_SYMLINK "${library}")
            list(APPEND real_libraries "${library}")
        endif()
    endforeach()
    if(real_libraries AND NOT control MATCHES "\nDepends:")
        find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
        if(NOT DPKG_SHLIBDEPS)
            message(FATAL_ERROR "dpkg-shlibdeps (dpkg-dev) is needed for the Depends of ${deb}")
        endif()
        set(scratch "${deb}.shlibdeps")
        file(REMOVE_RECURSE "${scratch}")
        file(WRITE "${scratch}/debian/control" "Source: planefit\n\nPackage: planefit\nArchitecture: any\n")
        execute_process(COMMAND "${DPKG_SHLIBDEPS}" -O ${real_libraries}
            WORKING_DIRECTORY "${scratch}" RESULT_VARIABLE rc OUTPUT_VARIABLE substvars ERROR_VARIABLE err)
        file(REMOVE_RECURSE "${scratch}")
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "dpkg-shlibdeps failed on ${deb}: ${err}")
        endif()
        if(substvars MATCHES "shlibs:Depends=([^\n]+)")
            string(REPLACE "\nDescription:" "\nDepends: ${CMAKE_MATCH_1}\nDescription:" control "${control}")
        endif()
    endif()
    file(WRITE "${tree}/DEBIAN/control" "${control}")

    execute_process(COMMAND "${DPKG_DEB}" --root-owner-group -b "${tree}" "${deb}" OUTPUT_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "dpkg-deb -b ${deb} failed")
    endif()
    file(REMOVE_RECURSE "${tree}")
endforeach()
