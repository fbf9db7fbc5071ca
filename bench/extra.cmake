# The painting benchmark measures against cairo in the same run; cairo is linked there only.
if(TARGET paint_bench)
  pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
  target_link_libraries(paint_bench PRIVATE PkgConfig::CAIRO)
endif()

# Stand-alone baselines for bench/run: plain EGL and GL ES, none of the system's own layers.
add_executable(baseline_launch ${CMAKE_CURRENT_SOURCE_DIR}/baseline_launch.cpp)
target_compile_options(baseline_launch PRIVATE ${QV_WARNINGS})
target_link_libraries(baseline_launch PRIVATE PkgConfig::EGL PkgConfig::GLESV1 PkgConfig::PNG)
# Borrows only the icosahedron's model data.
add_executable(baseline_frames ${CMAKE_CURRENT_SOURCE_DIR}/baseline_frames.cpp)
target_compile_options(baseline_frames PRIVATE ${QV_WARNINGS})
target_link_libraries(baseline_frames PRIVATE qv_scene PkgConfig::EGL PkgConfig::GLESV1)
# Times one child process and reports its peak resident memory.
add_executable(run_child ${CMAKE_CURRENT_SOURCE_DIR}/run_child.cpp)
target_compile_options(run_child PRIVATE ${QV_WARNINGS})
