# Stack use of one call, from gcc's own reports: -fstack-usage gives each
# function's frame and -fcallgraph-info=su the calls between them.  The
# library's sources are compiled once more with exactly the library's flags
# plus those two, into an object library that nothing links; the test adds
# up the frames along the deepest call chain from the entry.  Sanitizers
# enlarge the frames with redzones, so the figure is taken without them.
# The frames and the calls are the host's: a cross build's (the s390x ABI's
# 160-byte register save area in every frame, say) would need limits of
# their own.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR PLANEFIT_SANITIZE OR CMAKE_CROSSCOMPILING)
    return()
endif()

get_target_property(_planefit_sources planefit_objects SOURCES)
list(TRANSFORM _planefit_sources PREPEND ${PROJECT_SOURCE_DIR}/)
add_library(planefit_stack_report OBJECT ${_planefit_sources})
target_include_directories(planefit_stack_report PRIVATE $<TARGET_PROPERTY:planefit_objects,INCLUDE_DIRECTORIES>)
target_compile_definitions(planefit_stack_report PRIVATE $<TARGET_PROPERTY:planefit_objects,COMPILE_DEFINITIONS>)
target_compile_options(planefit_stack_report PRIVATE
    $<TARGET_PROPERTY:planefit_objects,COMPILE_OPTIONS> -fstack-usage -fcallgraph-info=su)
set_target_properties(planefit_stack_report PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

# Without optimisation gcc calls the maths library's sqrt instead of using
# the instruction, and keeps every temporary in its own stack slot; every
# optimisation level uses the instruction (there the call would be a fault)
# and needs well under 1 KiB.  Unoptimised, the AVX-512 pass keeps each
# 64-byte register of its lambdas in a slot of its own: about 2.9 KiB.
string(TOUPPER "${CMAKE_BUILD_TYPE}" _planefit_build_type)
set(_planefit_allow)
set(_planefit_stack_limit 1024)
if(NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_planefit_build_type}}" MATCHES "-O[1-3sgz]|-Ofast")
    set(_planefit_allow sqrt)
    set(_planefit_stack_limit 4096)
endif()

add_test(NAME safety.StackOfOneCallIsBounded
    COMMAND ${CMAKE_COMMAND} -DENTRY=getBestFitPlane -DLIMIT=${_planefit_stack_limit}
            "-DALLOW=${_planefit_allow}"
            "-DDISPATCH=planefit::fitPlane"
            "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:planefit_stack_report>,|>"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/CheckStackUsage.cmake)
