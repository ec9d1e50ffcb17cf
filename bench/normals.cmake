# The normals benchmark (normals_bench.cpp, normals_open3d.py): getPointNormals
# end to end beside PCL's NormalEstimation[OMP] and Open3D's
# estimate_normals, one configuration per process.
#   cmake --build --preset bench --target run-normals-bench
# writes build/bench/results/normals.jsonl and normals.md.
if(NOT TARGET planefit_normals)
    return()
endif()
find_package(PCL 1.13 QUIET COMPONENTS common search features kdtree)
find_package(OpenMP QUIET)
add_executable(planefit_normals_bench normals_bench.cpp)
target_link_libraries(planefit_normals_bench PRIVATE planefit_normals quadmath)
target_compile_options(planefit_normals_bench PRIVATE -O2)
if(PCL_FOUND AND TARGET Eigen3::Eigen AND TARGET OpenMP::OpenMP_CXX)
    target_include_directories(planefit_normals_bench SYSTEM PRIVATE ${PCL_INCLUDE_DIRS})
    target_link_libraries(planefit_normals_bench PRIVATE ${PCL_LIBRARIES} Eigen3::Eigen OpenMP::OpenMP_CXX)
    target_compile_definitions(planefit_normals_bench PRIVATE PLANEFIT_BENCH_HAVE_PCL)
    message(STATUS "bench: normals beside PCL ${PCL_VERSION}")
endif()
add_custom_target(run-normals-bench
    COMMAND ${CMAKE_COMMAND} -E env PYTHON=${PLANEFIT_SYSTEM_PYTHON}
            sh ${CMAKE_CURRENT_SOURCE_DIR}/normals_run.sh $<TARGET_FILE:planefit_normals_bench>
            ${CMAKE_CURRENT_SOURCE_DIR}/normals_open3d.py ${CMAKE_BINARY_DIR}/results
    DEPENDS planefit_normals_bench
    USES_TERMINAL
    COMMENT "Normals benchmark, written to ${CMAKE_BINARY_DIR}/results")
