# The game shell every host drives.
lumetide_add_test_suite(game_shell_tests ${CMAKE_CURRENT_LIST_DIR}/GameShell_test.cpp)
target_link_libraries(game_shell_tests PRIVATE lumetide_shell)
