# The painting benchmark measures against cairo in the same run; cairo is linked there only.
if(TARGET paint_bench)
  pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
  target_link_libraries(paint_bench PRIVATE PkgConfig::CAIRO)
endif()
