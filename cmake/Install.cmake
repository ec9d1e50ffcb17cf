# Installation: the headers, the shared libraries with their SONAME links, a
# CMake package (planefit::planefit, planefit::batch, planefit::normals, and
# the archives planefit::planefit_static, planefit::batch_static) and a
# pkg-config file for each library, all under GNUInstallDirs paths.  Two
# install components mirror the Debian split:
#   runtime      libplanefit.so.1.0.0, libplanefit_batch.so.1.0.0 and
#                libplanefit_normals.so.1.0.0 with their .so.1 links -- what
#                a program needs to run
#   development  the headers, the unversioned .so links, the static archives
#                libplanefit.a and libplanefit_batch.a, the CMake package,
#                planefit.pc, planefit_batch.pc and planefit_normals.pc --
#                what a build needs
# The batch and normals libraries are installed wherever they are built: on
# every platform but WebAssembly, Windows included (DLL in bin/, import
# library in lib/).
# A project that embeds planefit with add_subdirectory gets no install rules
# unless it asks for them (PLANEFIT_INSTALL, cmake/Options.cmake), so its
# own install tree is not filled with ours.
if(NOT PLANEFIT_INSTALL)
    return()
endif()

include(CMakePackageConfigHelpers)

set(PLANEFIT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/planefit)
set(PLANEFIT_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(planefit_installed_libraries planefit)
set(planefit_installed_headers ${PROJECT_SOURCE_DIR}/include/planefit.h ${PROJECT_SOURCE_DIR}/include/planefit_version.h)
if(TARGET planefit_batch)
    list(APPEND planefit_installed_libraries planefit_batch)
    list(APPEND planefit_installed_headers ${PROJECT_SOURCE_DIR}/include/planefit_batch.h)
endif()
if(TARGET planefit_normals)
    list(APPEND planefit_installed_libraries planefit_normals)
    list(APPEND planefit_installed_headers ${PROJECT_SOURCE_DIR}/include/planefit_normals.h)
endif()
# The static archives (development), exported as planefit::planefit_static
# and planefit::batch_static.
set(planefit_installed_archives)
foreach(planefit_archive IN ITEMS planefit_static planefit_batch_static)
    if(TARGET ${planefit_archive})
        list(APPEND planefit_installed_archives ${planefit_archive})
    endif()
endforeach()
# A static link with pkg-config (--static) adds libm, which the archives
# need where it is a library of its own.
if(PLANEFIT_HAVE_LIBM)
    set(PLANEFIT_PC_LIBS_PRIVATE "Libs.private: -lm")
else()
    set(PLANEFIT_PC_LIBS_PRIVATE "")
endif()

install(TARGETS ${planefit_installed_libraries} ${planefit_installed_archives} EXPORT planefitTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
            COMPONENT runtime
            NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${planefit_installed_headers}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

install(EXPORT planefitTargets
    NAMESPACE planefit::
    DESTINATION ${PLANEFIT_CMAKE_DIR}
    COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/planefitConfig.cmake.in
    ${PROJECT_BINARY_DIR}/planefitConfig.cmake
    INSTALL_DESTINATION ${PLANEFIT_CMAKE_DIR})
# Same major version: 1.x keeps the ABI of 1.0, and the version file also
# refuses a library built for another pointer size.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/planefitConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/planefitConfig.cmake ${PROJECT_BINARY_DIR}/planefitConfigVersion.cmake
    DESTINATION ${PLANEFIT_CMAKE_DIR} COMPONENT development)

# The .pc files find the prefix from their own place (${pcfiledir}), as the
# CMake package does, so a prefix that is moved or unpacked elsewhere (a
# staging root, a package extracted for inspection) still works.  Only a
# library directory given as an absolute path pins the prefix, which is then
# the one installed to, written at install time.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(PLANEFIT_PC_PREFIX "@PLANEFIT_PC_PREFIX@")  # filled in by the install step
    set(PLANEFIT_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
    file(RELATIVE_PATH PLANEFIT_PC_UP "/root/${PLANEFIT_PKGCONFIG_DIR}" "/root")
    string(REGEX REPLACE "/$" "" PLANEFIT_PC_UP "${PLANEFIT_PC_UP}")
    set(PLANEFIT_PC_PREFIX "\${pcfiledir}/${PLANEFIT_PC_UP}")
    set(PLANEFIT_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(PLANEFIT_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
    set(PLANEFIT_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
foreach(planefit_pc_name IN LISTS planefit_installed_libraries)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${planefit_pc_name}.pc.in
        ${PROJECT_BINARY_DIR}/${planefit_pc_name}.pc.template @ONLY)
    install(CODE "
        file(READ \"${PROJECT_BINARY_DIR}/${planefit_pc_name}.pc.template\" planefit_pc)
        string(REPLACE \"@PLANEFIT_PC_PREFIX@\" \"\${CMAKE_INSTALL_PREFIX}\" planefit_pc \"\${planefit_pc}\")
        file(WRITE \"${PROJECT_BINARY_DIR}/pkgconfig-install/${planefit_pc_name}.pc\" \"\${planefit_pc}\")
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${PLANEFIT_PKGCONFIG_DIR}\"
             TYPE FILE FILES \"${PROJECT_BINARY_DIR}/pkgconfig-install/${planefit_pc_name}.pc\")
        " COMPONENT development)
endforeach()

# fitplane loads the library at run time; its run path lets an
# installed copy find the library of the same prefix wherever that prefix is.
if(TARGET fitplane)
    file(RELATIVE_PATH PLANEFIT_BIN_TO_LIB
        ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_property(TARGET fitplane APPEND PROPERTY INSTALL_RPATH "$ORIGIN/${PLANEFIT_BIN_TO_LIB}")
    install(TARGETS fitplane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
    install(FILES ${PROJECT_SOURCE_DIR}/tools/fitplane/fitplane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT tools)
endif()

include(${PROJECT_SOURCE_DIR}/cmake/Packaging.cmake)
