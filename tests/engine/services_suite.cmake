# The engine services: settings store, content loading and the HTTP client.
file(GLOB_RECURSE LUMETIDE_ENGINE_SERVICES_TESTS CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/storage/*_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/content/*_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/net/*_test.cpp)
lumetide_add_test_suite(engine_services_tests ${LUMETIDE_ENGINE_SERVICES_TESTS}
  ${CMAKE_CURRENT_LIST_DIR}/net/LoopbackHttpServer.cpp)
# The tests read the store file directly to check what reached the disk, and stand up a TLS
# server with a certificate of their own to check that the HTTP client verifies its peer.
find_package(OpenSSL REQUIRED)
target_link_libraries(engine_services_tests PRIVATE SQLite::SQLite3 pugixml::pugixml CURL::libcurl
  OpenSSL::SSL OpenSSL::Crypto)

# The child process of the crash test: writes and flushes until it is killed.
add_executable(settings_crash_writer ${CMAKE_CURRENT_LIST_DIR}/storage/settings_crash_writer.cpp)
target_link_libraries(settings_crash_writer PRIVATE lumetide_engine_storage)
target_include_directories(settings_crash_writer PRIVATE ${PROJECT_SOURCE_DIR})
add_dependencies(engine_services_tests settings_crash_writer)
target_compile_definitions(engine_services_tests PRIVATE
  LUMETIDE_SETTINGS_CRASH_WRITER="$<TARGET_FILE:settings_crash_writer>"
  LUMETIDE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
