# Frame cost on SDL's software renderer, against a bare SDL_RenderCopy loop.
if(TARGET lumetide_engine_sdl)
  add_executable(bench_sdl_frames ${CMAKE_CURRENT_LIST_DIR}/sdl_frames.cpp)
  target_link_libraries(bench_sdl_frames PRIVATE lumetide_engine lumetide_engine_sdl
    benchmark::benchmark)
endif()
