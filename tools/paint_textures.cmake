# paint_textures DIR: paints the texture set as launching does and writes both bitmaps as PNG files.
add_executable(paint_textures ${CMAKE_CURRENT_LIST_DIR}/paint_textures.cpp)
target_compile_options(paint_textures PRIVATE ${QV_WARNINGS})
target_link_libraries(paint_textures PRIVATE qv_painting qv_scene qv_controller qv_platform qv_graphics qv_host)
