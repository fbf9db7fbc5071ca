# The teapot's constant arrays are tessellated from the patch data at build time.
add_executable(teapot_gen ${CMAKE_CURRENT_LIST_DIR}/teapot_gen.cpp)
target_compile_options(teapot_gen PRIVATE ${QV_WARNINGS})

set(QV_TEAPOT_DATA ${CMAKE_BINARY_DIR}/generated/teapot_data.cpp)
set(QV_TEAPOT_PATCHES ${PROJECT_SOURCE_DIR}/resources/teapot-patches.txt)
add_custom_command(
  OUTPUT ${QV_TEAPOT_DATA}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND teapot_gen ${QV_TEAPOT_PATCHES} ${QV_TEAPOT_DATA}
  DEPENDS teapot_gen ${QV_TEAPOT_PATCHES}
  COMMENT "Tessellating the teapot"
  VERBATIM)
# qv_scene lives in another directory, so it reaches the rule through a target of this one.
add_custom_target(teapot_data DEPENDS ${QV_TEAPOT_DATA})
set_source_files_properties(${QV_TEAPOT_DATA} DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTIES GENERATED TRUE)
target_sources(qv_scene PRIVATE ${QV_TEAPOT_DATA})
add_dependencies(qv_scene teapot_data)
