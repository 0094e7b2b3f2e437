# Text, pictures, sprite sheets and sound.
file(GLOB_RECURSE LUMETIDE_ENGINE_MEDIA_TESTS CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/text/*_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media/*_test.cpp)
lumetide_add_test_suite(engine_media_tests ${LUMETIDE_ENGINE_MEDIA_TESTS}
  ${CMAKE_CURRENT_LIST_DIR}/media/MediaTestSupport.cpp)
# The tests write their own PNG, JPEG and WAV files to read back.
target_link_libraries(engine_media_tests PRIVATE lumetide_engine_text lumetide_engine_media
  SDL2::SDL2 SDL2_image::SDL2_image)
target_compile_definitions(engine_media_tests PRIVATE
  LUMETIDE_TEXT_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/text/fixtures")

# The SDL window backend: rendering offscreen, input mapping, lifecycle hooks.
if(TARGET lumetide_engine_sdl)
  file(GLOB LUMETIDE_ENGINE_SDL_TESTS CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/backends/sdl/*_test.cpp)
  lumetide_add_test_suite(engine_sdl_tests ${LUMETIDE_ENGINE_SDL_TESTS}
    ${CMAKE_CURRENT_LIST_DIR}/media/MediaTestSupport.cpp)
  target_link_libraries(engine_sdl_tests PRIVATE lumetide_engine_sdl SDL2::SDL2
    SDL2_image::SDL2_image ${CMAKE_DL_LIBS})
endif()

# The desktop shell `lumetide`: its flags, and the real program run as CI runs it.
# lumetide_desktop is defined later, under hosts/, whenever the SDL backend exists.
if(TARGET lumetide_engine_sdl)
  file(GLOB LUMETIDE_DESKTOP_TESTS CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/../hosts/desktop/*_test.cpp)
  lumetide_add_test_suite(desktop_shell_tests ${LUMETIDE_DESKTOP_TESTS}
    ${CMAKE_CURRENT_LIST_DIR}/media/MediaTestSupport.cpp)
  target_link_libraries(desktop_shell_tests PRIVATE lumetide_desktop lumetide_coin_test_support SDL2::SDL2
    SDL2_image::SDL2_image)
  # The game at its title waits for the coin server: the runs that look at it start one.
  target_compile_definitions(desktop_shell_tests PRIVATE
    LUMETIDE_EXECUTABLE="$<TARGET_FILE:lumetide>"
    LUMETIDE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    LUMETIDE_COIN_SERVER="$<TARGET_FILE:lumetide-coin-server>")
  add_dependencies(desktop_shell_tests lumetide lumetide-coin-server)
endif()

# On a real X server: the windowed game runs for three seconds and exits cleanly, and a click
# made by the server arrives as a touch. Each test starts an X server of its own, on a display
# the server picks itself (tests/support/with-own-xvfb), so they may run beside each other and
# beside other runs. Skipped where Xvfb or xauth is missing.
find_program(LUMETIDE_XVFB Xvfb)
find_program(LUMETIDE_XAUTH xauth)
if(LUMETIDE_XVFB AND LUMETIDE_XAUTH AND TARGET engine_sdl_tests)
  set(_own_xvfb ${PROJECT_SOURCE_DIR}/tests/support/with-own-xvfb)
  # Its own save folder and window size: a test run never opens, locks or resizes the saved game
  # of whoever runs it.
  add_test(NAME lumetide_window_under_xvfb
    COMMAND ${_own_xvfb} 1280x1024x24
      env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy $<TARGET_FILE:lumetide> --frames 180 --mute
      --window 639x852 --save-dir ${CMAKE_CURRENT_BINARY_DIR}/window-under-xvfb-save)
  add_test(NAME sdl_click_under_xvfb
    COMMAND ${_own_xvfb} 1280x1024x24
      env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy $<TARGET_FILE:engine_sdl_tests>
      --gtest_filter=SdlWindowUnderX11.*)
  # Leak checking is off for these two only: every X11 window makes SDL load Mesa's GL driver
  # and unload it again, and what Mesa keeps is then reported from an unknown module, which no
  # suppression can name. The same code runs leak-checked under the dummy driver above.
  set_tests_properties(lumetide_window_under_xvfb sdl_click_under_xvfb PROPERTIES TIMEOUT 60
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()
