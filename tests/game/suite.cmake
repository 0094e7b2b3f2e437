file(GLOB_RECURSE LUMETIDE_GAME_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
file(GLOB LUMETIDE_GAME_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/support/*.cpp)
# The title waits for the launch's server steps: its tests run the real coin server.
lumetide_add_test_suite(game_tests ${LUMETIDE_GAME_TESTS} ${LUMETIDE_GAME_TEST_SUPPORT})
target_link_libraries(game_tests PRIVATE lumetide_game lumetide_coin_test_support)
add_dependencies(game_tests lumetide-coin-server)
target_compile_definitions(game_tests PRIVATE LUMETIDE_DATA_ROOT="${PROJECT_SOURCE_DIR}/data"
  LUMETIDE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  LUMETIDE_COIN_SERVER="$<TARGET_FILE:lumetide-coin-server>")
# The screen-shape tests draw the game as the window shows it.
if(TARGET lumetide_engine_sdl)
  target_link_libraries(game_tests PRIVATE lumetide_engine_sdl)
endif()
