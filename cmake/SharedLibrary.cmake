# planefit_add_shared_library(<target> EXPORT_NAME <name> OBJECTS <objects>...
#                             [WINDOWS_LINK_OPTIONS <options>...])
#
# One of the project's shared libraries, set up as all three are: the public
# headers, the version and SONAME, and exactly one exported name, given by
# cmake/<target>.map (an ELF version script; undefined symbols refused) or
# cmake/<target>.def (Windows, where the objects carry no export directive).
# On Windows a GNU-built DLL carries its own copy of the compiler's runtime,
# so that it imports nothing beyond the system's DLLs (no libgcc_s_dw2-1.dll
# on i686); WINDOWS_LINK_OPTIONS adds to that.  The target is aliased as
# planefit::<name> and exported under that name.
function(planefit_add_shared_library target)
    cmake_parse_arguments(ARG "" "EXPORT_NAME" "OBJECTS;WINDOWS_LINK_OPTIONS" ${ARGN})
    add_library(${target} SHARED ${ARG_OBJECTS})
    add_library(planefit::${ARG_EXPORT_NAME} ALIAS ${target})
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
    set_target_properties(${target} PROPERTIES
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR}
        LINKER_LANGUAGE CXX
        EXPORT_NAME ${ARG_EXPORT_NAME})
    if(WIN32)
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/${target}.def)
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ ${ARG_WINDOWS_LINK_OPTIONS})
        endif()
    endif()
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_SYSTEM_NAME MATCHES "BSD")
        set(map ${PROJECT_SOURCE_DIR}/cmake/${target}.map)
        target_link_options(${target} PRIVATE "LINKER:--version-script=${map}" "LINKER:--as-needed")
        # Refuse undefined symbols, except under clang's sanitizers, whose
        # runtime is linked into the executable, not into shared libraries.
        if(NOT PLANEFIT_SANITIZE)
            target_link_options(${target} PRIVATE "LINKER:--no-undefined" "LINKER:-z,defs")
        endif()
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
    endif()
endfunction()
