# Frame cost on SDL's software renderer, against a bare SDL_RenderCopy loop.
if(TARGET lumetide_engine_sdl)
  add_executable(bench_sdl_frames ${CMAKE_CURRENT_LIST_DIR}/sdl_frames.cpp)
  target_link_libraries(bench_sdl_frames PRIVATE lumetide_engine lumetide_engine_sdl
    benchmark::benchmark)
endif()

# The windowed game and start-up, each in processes of their own (under Xvfb without a display).
if(TARGET lumetide_engine_sdl AND TARGET lumetide_game)
  add_executable(bench_windowed ${CMAKE_CURRENT_LIST_DIR}/windowed.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windowed_game.cpp ${CMAKE_CURRENT_LIST_DIR}/windowed_bare.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windowed_process.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/ScriptedHost.cpp)
  target_include_directories(bench_windowed PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bench_windowed PRIVATE lumetide_game lumetide_bridge lumetide_bridge_host_layer
    lumetide_bridge_sha1 lumetide_desktop_host
    lumetide_engine_sdl SDL2::SDL2
    SDL2_image::SDL2_image)
  # The game's libraries, loaded by a program that does nothing.
  add_executable(lumetide_library_floor ${CMAKE_CURRENT_LIST_DIR}/library_floor.cpp)
  target_link_libraries(lumetide_library_floor PRIVATE $<TARGET_PROPERTY:lumetide,LINK_LIBRARIES>)
  target_link_options(lumetide_library_floor PRIVATE -Wl,--no-as-needed)
  target_compile_definitions(bench_windowed PRIVATE
    LUMETIDE_DATA_ROOT="${PROJECT_SOURCE_DIR}/data"
    LUMETIDE_EXECUTABLE="$<TARGET_FILE:lumetide>"
    LUMETIDE_LIBRARY_FLOOR="$<TARGET_FILE:lumetide_library_floor>")
  # The first frame's floor: a bare program of SDL2 and the decoders it needs to show it.
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(Freetype REQUIRED)
  add_executable(lumetide_bare_first_frame ${CMAKE_CURRENT_LIST_DIR}/bare_first_frame.cpp)
  target_link_libraries(lumetide_bare_first_frame PRIVATE SDL2::SDL2 PNG::PNG JPEG::JPEG
    Freetype::Freetype)
  target_compile_definitions(bench_windowed PRIVATE
    LUMETIDE_BARE_FIRST_FRAME="$<TARGET_FILE:lumetide_bare_first_frame>")
  add_dependencies(bench_windowed lumetide lumetide_library_floor lumetide_bare_first_frame)
endif()
