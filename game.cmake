# The game: one room per subsystem folder, each linking the rooms it uses (the arrows of the
# README's layout). lumetide_game is the whole game, as the desktop shell, the phone library, the
# tests and the benchmarks link it. A new subsystem folder is one lumetide_add_room line here and
# joins lumetide_game.

# The protocol constants the server client shares with the coin server.
if(NOT TARGET lumetide_protocol)
  add_subdirectory(${PROJECT_SOURCE_DIR}/protocol ${CMAKE_BINARY_DIR}/protocol)
endif()

lumetide_add_room(lumetide_core FOLDER core DEPENDS lumetide_engine)
lumetide_add_room(lumetide_tapjoy FOLDER tapjoy
  DEPENDS lumetide_core lumetide_bridge lumetide_engine)
lumetide_add_room(lumetide_server FOLDER server
  DEPENDS lumetide_core lumetide_bridge lumetide_engine lumetide_protocol
  PRIVATE lumetide_tapjoy)
# The side screens track their buttons' events; their headers stay free of tapjoy.
lumetide_add_room(lumetide_ui FOLDER ui DEPENDS lumetide_core lumetide_bridge lumetide_engine
  PRIVATE lumetide_server lumetide_tapjoy)
# The app's store listing, where the review request sends the player.
set(LUMETIDE_STORE_PAGE_URL "https://play.google.com/store/apps/details?id=com.quorvane.lumetide"
  CACHE STRING "The app's store page, opened by the review request")
if(NOT LUMETIDE_STORE_PAGE_URL MATCHES "^https?://[A-Za-z0-9._~:/?#@!$&'()*+,;=%-]+$")
  message(FATAL_ERROR "LUMETIDE_STORE_PAGE_URL must be an http or https address (URL characters only)")
endif()
target_compile_definitions(lumetide_ui PRIVATE LUMETIDE_STORE_PAGE_URL="${LUMETIDE_STORE_PAGE_URL}")
lumetide_add_room(lumetide_story FOLDER story
  DEPENDS lumetide_ui lumetide_core lumetide_bridge lumetide_engine PRIVATE lumetide_server)
lumetide_add_room(lumetide_shop FOLDER shop
  DEPENDS lumetide_ui lumetide_server lumetide_tapjoy lumetide_core lumetide_bridge lumetide_engine)
# The maker's web address, before the inquiry page's path; the limited shop's pages live there too.
set(LUMETIDE_WEB_BASE_URL "https://www.quorvane.com" CACHE STRING
  "The maker's web server (scheme and host, no trailing /), home of the inquiry page")
if(NOT LUMETIDE_WEB_BASE_URL MATCHES "^https?://[^/\"\\ ]+$")
  message(FATAL_ERROR "LUMETIDE_WEB_BASE_URL must be http(s)://host with no path")
endif()
target_compile_definitions(lumetide_shop PRIVATE LUMETIDE_WEB_BASE_URL="${LUMETIDE_WEB_BASE_URL}")
# The video button lives with the main scene's timers, so the scene links the shop's popups.
lumetide_add_room(lumetide_scene FOLDER scene
  DEPENDS lumetide_shop lumetide_story lumetide_server lumetide_tapjoy lumetide_core
    lumetide_bridge lumetide_engine)
lumetide_add_room(lumetide_app FOLDER app
  DEPENDS lumetide_scene lumetide_shop lumetide_story lumetide_ui lumetide_server lumetide_tapjoy
    lumetide_core lumetide_bridge lumetide_engine)

add_library(lumetide_game INTERFACE)
target_link_libraries(lumetide_game INTERFACE lumetide_app lumetide_protocol
  ${LUMETIDE_GAME_EXTRA_LIBS})

# The key that identifies the app to Tapjoy: 60 letters, digits and underscores. The default is
# the desktop's own, which its in-window SDK accepts; a release build sets the app's key.
set(LUMETIDE_TAPJOY_SDK_KEY "LumetideDesktop_00000000000000000000000000000000000000000000"
  CACHE STRING "Tapjoy SDK key of the app (60 letters, digits and underscores)")
string(LENGTH "${LUMETIDE_TAPJOY_SDK_KEY}" _lumetide_tapjoy_key_length)
if(NOT LUMETIDE_TAPJOY_SDK_KEY MATCHES "^[A-Za-z0-9_]+$" OR NOT _lumetide_tapjoy_key_length EQUAL 60)
  message(FATAL_ERROR "LUMETIDE_TAPJOY_SDK_KEY must be 60 letters, digits and underscores")
endif()
# The generated header sits in a folder of its own beside tapjoy's room.
set(LUMETIDE_GAME_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated/game)
configure_file(${PROJECT_SOURCE_DIR}/tapjoy/TapjoyConfig.h.in
  ${LUMETIDE_GAME_GENERATED_DIR}/tapjoy/TapjoyConfig.h @ONLY)
target_include_directories(lumetide_tapjoy PUBLIC ${LUMETIDE_GAME_GENERATED_DIR})
