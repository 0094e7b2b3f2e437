# The game's coin-server client: against the real coin server on loopback and against hostile
# servers of the tests' own.
file(GLOB LUMETIDE_SERVER_CLIENT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
lumetide_add_test_suite(server_client_tests ${LUMETIDE_SERVER_CLIENT_TESTS}
  ${CMAKE_CURRENT_LIST_DIR}/ServerTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../engine/net/LoopbackHttpServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../game/support/GameFixture.cpp)
find_package(OpenSSL REQUIRED)
# The coin server's core for cpp-httplib's header, which the server process helper uses.
target_link_libraries(server_client_tests PRIVATE lumetide_game lumetide_coin_test_support
  OpenSSL::SSL OpenSSL::Crypto)
add_dependencies(server_client_tests lumetide-coin-server)
target_compile_definitions(server_client_tests PRIVATE
  LUMETIDE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  LUMETIDE_DATA_ROOT="${PROJECT_SOURCE_DIR}/data"
  LUMETIDE_COIN_SERVER="$<TARGET_FILE:lumetide-coin-server>")
