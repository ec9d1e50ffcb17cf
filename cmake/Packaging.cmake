# Debian packages, built with `cpack -G DEB` in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr (so that GNUInstallDirs picks the multiarch
# library directory):
#   libplanefit1     the shared library and its SONAME link
#   libplanefit-dev  header, unversioned link, CMake package, planefit.pc;
#                    depends on exactly the libplanefit1 it was built with
# Only a top-level build packages: a parent project owns its own CPack setup.
if(NOT PLANEFIT_TOP_LEVEL)
    return()
endif()

set(PLANEFIT_PACKAGE_MAINTAINER "planefit maintainers <planefit@example.org>"
    CACHE STRING "Maintainer field of the Debian packages")

set(PLANEFIT_RUNTIME_PACKAGE libplanefit${PROJECT_VERSION_MAJOR})
set(PLANEFIT_DEV_PACKAGE libplanefit-dev)

# Debian wants the licence as /usr/share/doc/<package>/copyright in each package.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PLANEFIT_RUNTIME_PACKAGE}
    RENAME copyright COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PLANEFIT_DEV_PACKAGE}
    RENAME copyright COMPONENT development)

set(CPACK_PACKAGE_NAME planefit)
set(CPACK_PACKAGE_VENDOR "planefit")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The synopsis line of both packages is the project description; CPack
# indents the bodies and turns their empty lines into " ." paragraphs.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(PLANEFIT_PACKAGE_ABOUT
"planefit fits a least-squares plane to weighted 3-D points read through
byte strides, with its own symmetric 3x3 eigensolver. Every operation is
rounded on its own in a fixed order, so the plane comes out as the same bits
on every compiler and architecture. One C function, no allocation, no state.")
set(CPACK_PACKAGE_CONTACT "${PLANEFIT_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT CPACK_GENERATOR)
    set(CPACK_GENERATOR DEB)
endif()

# The tools component (the example host) stays out of the packages.
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PLANEFIT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${PLANEFIT_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# Depends from dpkg-shlibdeps (empty today: the library needs not even libc);
# a shlibs file so that packages linking the library depend on
# libplanefit1 (>= this version): the ABI only grows within a major version.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "${PLANEFIT_PACKAGE_ABOUT}

This package contains the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${PLANEFIT_DEV_PACKAGE})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${PLANEFIT_RUNTIME_PACKAGE} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "${PLANEFIT_PACKAGE_ABOUT}

This package contains the header, the CMake package (planefit::planefit)
and the pkg-config file.")

# `cpack --config CPackSourceConfig.cmake`: the sources without build trees.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/[.]git/" "/[.]git$" "/build/" "/build-[^/]*/" "__pycache__" "[.]pyc$")

include(CPack)
