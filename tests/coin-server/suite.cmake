# The coin server and the protocol it shares with the game's client.
#
# The tests on PostgreSQL share one throwaway cluster per run: a setup step starts it and
# describes it in a state file, a cleanup step stops it. Started by hand, the suite starts a
# cluster of its own instead.
add_executable(coin_server_pg_cluster ${CMAKE_CURRENT_LIST_DIR}/pg_cluster_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PgCluster.cpp)
target_link_libraries(coin_server_pg_cluster PRIVATE lumetide_coin_core)
target_include_directories(coin_server_pg_cluster PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(coin_server_pg_cluster PRIVATE
  LUMETIDE_COIN_PG_STATE="${LUMETIDE_COIN_PG_STATE}")
add_test(NAME coin_server_pg_cluster_start
  COMMAND coin_server_pg_cluster start ${LUMETIDE_COIN_PG_STATE})
add_test(NAME coin_server_pg_cluster_stop
  COMMAND coin_server_pg_cluster stop ${LUMETIDE_COIN_PG_STATE})
set_tests_properties(coin_server_pg_cluster_start PROPERTIES FIXTURES_SETUP coin_server_pg)
set_tests_properties(coin_server_pg_cluster_stop PROPERTIES FIXTURES_CLEANUP coin_server_pg)

# As lumetide_add_test_suite, with the cluster as a fixture of every test.
file(GLOB LUMETIDE_COIN_SERVER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(coin_server_tests ${LUMETIDE_COIN_SERVER_TESTS})
target_link_libraries(coin_server_tests PRIVATE lumetide_coin_test_support GTest::gtest_main)
add_dependencies(coin_server_tests lumetide-coin-server)
target_compile_definitions(coin_server_tests PRIVATE
  LUMETIDE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  LUMETIDE_COIN_SERVER="$<TARGET_FILE:lumetide-coin-server>"
  LUMETIDE_COIN_PG_STATE="${LUMETIDE_COIN_PG_STATE}")
# ENVIRONMENT comes last: its value holds a ";", which would split the pairs after it.
gtest_discover_tests(coin_server_tests DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
  PROPERTIES LABELS coin_server_tests FIXTURES_REQUIRED coin_server_pg
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
