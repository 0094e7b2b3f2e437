# The coin server and the protocol it shares with the game's client.
file(GLOB LUMETIDE_COIN_SERVER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
lumetide_add_test_suite(coin_server_tests ${LUMETIDE_COIN_SERVER_TESTS}
  ${CMAKE_CURRENT_LIST_DIR}/CoinServerProcess.cpp)
target_link_libraries(coin_server_tests PRIVATE lumetide_coin_core)
add_dependencies(coin_server_tests lumetide-coin-server)
target_compile_definitions(coin_server_tests PRIVATE
  LUMETIDE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  LUMETIDE_COIN_SERVER="$<TARGET_FILE:lumetide-coin-server>")
