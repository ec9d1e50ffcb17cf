# Windows: each DLL carries a version resource (the project() version, which
# Explorer's properties, installers and fitplane --version read), and
# import libraries that MSVC's linker reads, planefit.lib,
# planefit_batch.lib and planefit_normals.lib, are made from the
# module-definition files and installed beside the MinGW ones
# (libplanefit.dll.a).
if(NOT WIN32)
    return()
endif()

enable_language(RC)

function(planefit_version_resource target description)
    set(PLANEFIT_RC_NAME ${target})
    set(PLANEFIT_RC_DESCRIPTION "${description}")
    get_target_property(output_name ${target} OUTPUT_NAME)
    if(NOT output_name)
        set(output_name ${target})
    endif()
    set(PLANEFIT_RC_FILE ${CMAKE_SHARED_LIBRARY_PREFIX}${output_name}${CMAKE_SHARED_LIBRARY_SUFFIX})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/planefit.rc.in ${PROJECT_BINARY_DIR}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/${target}.rc)
endfunction()

planefit_version_resource(planefit "planefit: least-squares plane through weighted 3-D points")
if(TARGET planefit_batch)
    planefit_version_resource(planefit_batch "planefit batch: many least-squares planes in one call")
endif()
if(TARGET planefit_normals)
    planefit_version_resource(planefit_normals "planefit normals: the plane of every point's neighbourhood")
endif()

# MSVC import libraries.  MinGW's libplanefit.dll.a serves gcc and clang;
# link.exe and lld-link want COFF short import members, which llvm-dlltool
# (Debian: llvm) writes.  For 32-bit x86 the .lib gives the C name its
# underscore (_getBestFitPlane) and imports the DLL's undecorated export.
# The machine is told by the compiler's macros (CMAKE_SYSTEM_PROCESSOR is
# empty in the MinGW toolchain files).
planefit_check_target_macro(PLANEFIT_TARGET_X86_64 "defined(__x86_64__) || defined(_M_X64)")
planefit_check_target_macro(PLANEFIT_TARGET_X86_32 "defined(__i386__) || defined(_M_IX86)")
planefit_check_target_macro(PLANEFIT_TARGET_ARM64 "defined(__aarch64__) || defined(_M_ARM64)")
if(PLANEFIT_TARGET_X86_64)
    set(planefit_dlltool_machine i386:x86-64)
elseif(PLANEFIT_TARGET_X86_32)
    set(planefit_dlltool_machine i386)
elseif(PLANEFIT_TARGET_ARM64)
    set(planefit_dlltool_machine arm64)
else()
    set(planefit_dlltool_machine "")
endif()
if(NOT MSVC)  # an MSVC build makes its own .lib files
    find_program(PLANEFIT_DLLTOOL NAMES llvm-dlltool llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14
                 DOC "llvm-dlltool, for the MSVC import libraries")
    mark_as_advanced(PLANEFIT_DLLTOOL)
    if(NOT PLANEFIT_DLLTOOL OR NOT planefit_dlltool_machine)
        message(STATUS "planefit: no MSVC import libraries (planefit.lib): llvm-dlltool not found "
                       "(Debian: llvm), or not an x86 or arm64 target")
    else()
        set(PLANEFIT_MSVC_IMPORT_LIBRARIES "")
        foreach(library IN ITEMS planefit planefit_batch planefit_normals)
            if(NOT TARGET ${library})
                continue()
            endif()
            set(lib ${PROJECT_BINARY_DIR}/${library}.lib)
            add_custom_command(OUTPUT ${lib}
                COMMAND ${PLANEFIT_DLLTOOL} -m ${planefit_dlltool_machine} -d ${PROJECT_SOURCE_DIR}/cmake/${library}.def
                        -D $<TARGET_FILE_NAME:${library}> -l ${lib}
                DEPENDS ${PROJECT_SOURCE_DIR}/cmake/${library}.def
                COMMENT "MSVC import library ${library}.lib"
                VERBATIM)
            add_custom_target(${library}_msvc_import ALL DEPENDS ${lib})
            list(APPEND PLANEFIT_MSVC_IMPORT_LIBRARIES ${lib})
        endforeach()
        if(PLANEFIT_INSTALL)
            install(FILES ${PLANEFIT_MSVC_IMPORT_LIBRARIES}
                DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
        endif()
    endif()
endif()

if(PLANEFIT_BUILD_TESTS)
    add_subdirectory(tests/windows)
endif()
