file(GLOB_RECURSE LUMETIDE_GAME_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
file(GLOB LUMETIDE_GAME_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/support/*.cpp)
lumetide_add_test_suite(game_tests ${LUMETIDE_GAME_TESTS} ${LUMETIDE_GAME_TEST_SUPPORT})
target_link_libraries(game_tests PRIVATE lumetide_game)
target_compile_definitions(game_tests PRIVATE LUMETIDE_DATA_ROOT="${PROJECT_SOURCE_DIR}/data")
# The screen-shape tests draw the game as the window shows it.
if(TARGET lumetide_engine_sdl)
  target_link_libraries(game_tests PRIVATE lumetide_engine_sdl)
endif()
