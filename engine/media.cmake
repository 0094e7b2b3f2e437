# Text, pictures and sound on SDL2's libraries. Each library is added to
# LUMETIDE_ENGINE_SERVICE_LIBS, so the game and its tests link them through lumetide_engine.
if(NOT EMSCRIPTEN)
  find_package(SDL2 REQUIRED CONFIG)
  find_package(SDL2_image REQUIRED CONFIG)
  find_package(SDL2_mixer REQUIRED CONFIG)
endif()

# Labels: FreeType glyphs, our own line breaking, text rendered to textures.
add_library(lumetide_engine_text STATIC
  ${CMAKE_CURRENT_LIST_DIR}/text/Utf8.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text/Font.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text/FontLibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text/TextLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text/Label.cpp)
find_package(Freetype REQUIRED)
target_link_libraries(lumetide_engine_text
  PUBLIC lumetide_engine_core lumetide_engine_content
  PRIVATE Freetype::Freetype)
list(APPEND LUMETIDE_ENGINE_SERVICE_LIBS lumetide_engine_text)

# Pictures (PNG, JPEG), sprite sheets and the audio engine.
add_library(lumetide_engine_media STATIC
  ${CMAKE_CURRENT_LIST_DIR}/media/ImageDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media/SpriteSheet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media/AudioEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media/RecordingAudioEngine.cpp)
# libpng and libjpeg directly, not SDL_image: they report a picture's size before
# decoding and write the pixels into our buffer.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(lumetide_engine_media
  PUBLIC lumetide_engine_core lumetide_engine_content
  PRIVATE PNG::PNG JPEG::JPEG ${CMAKE_DL_LIBS})
# SDL2_mixer only for its header: the audio engine loads it when it opens a device, so a run
# without sound never maps it and its codecs. The browser plays through Web Audio instead.
if(NOT EMSCRIPTEN)
  target_sources(lumetide_engine_media PRIVATE ${CMAKE_CURRENT_LIST_DIR}/media/SdlMixerAudioEngine.cpp)
  target_link_libraries(lumetide_engine_media PRIVATE SDL2::SDL2)
  target_include_directories(lumetide_engine_media
    PRIVATE $<TARGET_PROPERTY:SDL2_mixer::SDL2_mixer,INTERFACE_INCLUDE_DIRECTORIES>)
endif()
list(APPEND LUMETIDE_ENGINE_SERVICE_LIBS lumetide_engine_media)

# The window backend: SDL2 renderer, input, frame pacing.
file(GLOB LUMETIDE_SDL_BACKEND_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/backends/sdl/*.cpp)
if(LUMETIDE_SDL_BACKEND_SOURCES AND NOT EMSCRIPTEN)
  add_library(lumetide_engine_sdl STATIC ${LUMETIDE_SDL_BACKEND_SOURCES})
  target_link_libraries(lumetide_engine_sdl
    PUBLIC lumetide_engine_core lumetide_engine_media lumetide_engine_text SDL2::SDL2
    PRIVATE ${CMAKE_DL_LIBS})
  # SDL2_image only for its header: screenshots load it (see SdlRenderer.cpp).
  target_include_directories(lumetide_engine_sdl
    PRIVATE $<TARGET_PROPERTY:SDL2_image::SDL2_image,INTERFACE_INCLUDE_DIRECTORIES>)
endif()
