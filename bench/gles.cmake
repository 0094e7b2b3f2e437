# Frame cost of the OpenGL ES renderer on llvmpipe beside SDL's software renderer.
if(TARGET lumetide_engine_egl_offscreen AND TARGET lumetide_engine_sdl AND TARGET lumetide_game)
  add_executable(bench_gles_frames ${CMAKE_CURRENT_LIST_DIR}/gles_frames.cpp)
  target_link_libraries(bench_gles_frames PRIVATE lumetide_game lumetide_bridge_host_layer
    lumetide_engine_gles lumetide_engine_egl_offscreen lumetide_engine_sdl)
  target_compile_definitions(bench_gles_frames PRIVATE
    LUMETIDE_DATA_ROOT="${PROJECT_SOURCE_DIR}/data")
endif()
