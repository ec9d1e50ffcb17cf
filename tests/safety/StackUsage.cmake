# Stack use of one call, from gcc's own reports: -fstack-usage gives each
# function's frame and -fcallgraph-info=su the calls between them.  The
# library's sources are compiled once more with exactly the library's flags
# plus those two, into an object library that nothing links; the test adds
# up the frames along the deepest call chain from the entry.  Sanitizers
# enlarge the frames with redzones, so the figure is taken without them.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR PLANEFIT_SANITIZE)
    return()
endif()
find_package(Python3 COMPONENTS Interpreter QUIET)
if(NOT Python3_Interpreter_FOUND)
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
# the instruction; every optimisation level uses the instruction, so there
# the call would be a fault.
string(TOUPPER "${CMAKE_BUILD_TYPE}" _planefit_build_type)
set(_planefit_allow)
if(NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_planefit_build_type}}" MATCHES "-O[1-3sgz]|-Ofast")
    set(_planefit_allow --allow sqrt)
endif()

add_test(NAME StackUsage.OneCallStaysUnder1KiB
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/stack_usage.py
            --entry getBestFitPlane --limit 1024 ${_planefit_allow} $<TARGET_OBJECTS:planefit_stack_report>
    COMMAND_EXPAND_LISTS)
