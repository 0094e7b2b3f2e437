# The desktop's Tapjoy SDK, headless: its connection, its event log and its views.
# lumetide_desktop_tapjoy is defined later, under hosts/, whenever the SDL backend exists.
if(TARGET lumetide_engine_sdl)
  file(GLOB LUMETIDE_TAPJOY_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
  lumetide_add_test_suite(tapjoy_desktop_tests ${LUMETIDE_TAPJOY_TESTS})
  # The desktop's earnings against the real coin server beside them.
  target_link_libraries(tapjoy_desktop_tests PRIVATE lumetide_desktop_tapjoy lumetide_game
    lumetide_engine_sdl lumetide_coin_test_support)
endif()
