# Every option and cache setting of the build, in one place.  PLANEFIT_TOP_LEVEL
# (set before this file is read) is ON when planefit is the project being
# built and OFF when a parent project adds it with add_subdirectory.

option(PLANEFIT_BUILD_TESTS "Build the test suite" ${PLANEFIT_TOP_LEVEL})
option(PLANEFIT_BUILD_EXAMPLES "Build the fitplane tool and the examples" ${PLANEFIT_TOP_LEVEL})
option(PLANEFIT_BUILD_BENCH "Build the benchmarks (needs Google Benchmark; peers optional)" OFF)
option(PLANEFIT_BUILD_FUZZ "Build the libFuzzer harness (clang only)" OFF)
set(PLANEFIT_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined or thread")

# A project that embeds planefit with add_subdirectory gets no install rules
# unless it asks for them, so its own install tree is not filled with ours.
option(PLANEFIT_INSTALL "Generate install rules for planefit" ${PLANEFIT_TOP_LEVEL})

# Cross builds have no prebuilt GoogleTest for the target: they point
# PLANEFIT_GTEST_SOURCE_DIR at the sources (Debian: /usr/src/googletest).
set(PLANEFIT_GTEST_SOURCE_DIR "" CACHE PATH "Build GoogleTest from these sources instead of find_package")

# Real scans for the normals tests (tests/normals/scans_test.cpp), read from
# the archive of the Debian package libcgal-demo; without it they are skipped.
set(PLANEFIT_SCAN_ARCHIVE "/usr/share/doc/libcgal-dev/data.tar.gz"
    CACHE FILEPATH "The archive of real point scans the normals tests read (Debian: libcgal-demo)")

set(PLANEFIT_PACKAGE_MAINTAINER "planefit maintainers <planefit@example.org>"
    CACHE STRING "Maintainer field of the Debian packages")

# A default build type only for a build of planefit itself: a parent project
# that adds planefit keeps its own choice, or the lack of one.
if(PLANEFIT_TOP_LEVEL AND NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
