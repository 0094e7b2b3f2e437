# The game: one static library of every subsystem folder, linked by the desktop shell, the
# phone library, the tests and the benchmarks. A new subsystem folder joins the list.
set(LUMETIDE_GAME_FOLDERS app core scene story tapjoy ui server)
set(LUMETIDE_GAME_GLOBS)
foreach(folder IN LISTS LUMETIDE_GAME_FOLDERS)
  list(APPEND LUMETIDE_GAME_GLOBS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
endforeach()
file(GLOB_RECURSE LUMETIDE_GAME_SOURCES CONFIGURE_DEPENDS ${LUMETIDE_GAME_GLOBS})
# The protocol constants the server client shares with the coin server.
if(NOT TARGET lumetide_protocol)
  add_subdirectory(${PROJECT_SOURCE_DIR}/protocol ${CMAKE_BINARY_DIR}/protocol)
endif()
add_library(lumetide_game STATIC ${LUMETIDE_GAME_SOURCES})
target_include_directories(lumetide_game PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lumetide_game PUBLIC lumetide_engine lumetide_protocol ${LUMETIDE_GAME_EXTRA_LIBS})

# The key that identifies the app to Tapjoy: 60 letters, digits and underscores. The default is
# the desktop's own, which its in-window SDK accepts; a release build sets the app's key.
set(LUMETIDE_TAPJOY_SDK_KEY "LumetideDesktop_00000000000000000000000000000000000000000000"
  CACHE STRING "Tapjoy SDK key of the app (60 letters, digits and underscores)")
string(LENGTH "${LUMETIDE_TAPJOY_SDK_KEY}" _lumetide_tapjoy_key_length)
if(NOT LUMETIDE_TAPJOY_SDK_KEY MATCHES "^[A-Za-z0-9_]+$" OR NOT _lumetide_tapjoy_key_length EQUAL 60)
  message(FATAL_ERROR "LUMETIDE_TAPJOY_SDK_KEY must be 60 letters, digits and underscores")
endif()
set(LUMETIDE_GAME_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated/game)
configure_file(${PROJECT_SOURCE_DIR}/tapjoy/TapjoyConfig.h.in
  ${LUMETIDE_GAME_GENERATED_DIR}/tapjoy/TapjoyConfig.h @ONLY)
target_include_directories(lumetide_game PUBLIC ${LUMETIDE_GAME_GENERATED_DIR})
