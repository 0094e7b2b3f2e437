# The rooms the build enforces: each room compiles against its own include folders only, so a
# header of a room it does not link is not found. One probe per header, both ways, so that a
# room that sees too little fails as well as one that sees too much.
# lumetide_room_check(<room target> [SEES <header>...] [REFUSES <header>...])
function(lumetide_room_check room)
  cmake_parse_arguments(PARSE_ARGV 1 check "" "" "SEES;REFUSES")
  foreach(expect SEES REFUSES)
    string(TOLOWER ${expect} verb)
    foreach(header IN LISTS check_${expect})
      add_test(NAME "rooms: ${room} ${verb} ${header}"
        COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER}
          "-DINCLUDES=$<JOIN:$<TARGET_PROPERTY:${room},INCLUDE_DIRECTORIES>,|>"
          -DHEADER=${header} -DEXPECT=${expect} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/rooms/${room}
          -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/RoomCheck.cmake)
      set_tests_properties("rooms: ${room} ${verb} ${header}" PROPERTIES LABELS rooms)
    endforeach()
  endforeach()
endfunction()

lumetide_room_check(lumetide_engine_core SEES engine/nodes/Node.h
  REFUSES core/GameManager.h bridge/NativeBridge.h hosts/desktop/DesktopShell.h)
lumetide_room_check(lumetide_core SEES core/GameManager.h engine/nodes/Node.h
  REFUSES tapjoy/TapjoyCtrl.h ui/PopupLayer.h scene/GameScene.h bridge/NativeBridge.h)
lumetide_room_check(lumetide_ui SEES ui/PopupLayer.h bridge/NativeBridge.h tapjoy/TapjoyCtrl.h
  REFUSES story/StoryLayer.h scene/GameScene.h)
lumetide_room_check(lumetide_story SEES story/StoryLayer.h REFUSES scene/GameScene.h)
lumetide_room_check(lumetide_scene SEES scene/GameScene.h REFUSES app/GameApplication.h)
lumetide_room_check(lumetide_shop SEES shop/ShopLayer.h server/VcManager.h
  REFUSES scene/GameScene.h app/GameApplication.h)
lumetide_room_check(lumetide_app SEES app/GameApplication.h
  REFUSES hosts/desktop/host/DesktopHost.h bridge/jni/JniEnvironment.h hosts/shell/GameShell.h)
lumetide_room_check(lumetide_bridge SEES bridge/NativeBridge.h
  REFUSES core/SaveKeys.h bridge/jni/JniEnvironment.h)
lumetide_room_check(lumetide_desktop_host SEES hosts/desktop/host/DesktopHost.h
  REFUSES app/GameApplication.h core/GameManager.h)
lumetide_room_check(lumetide_desktop SEES hosts/desktop/DesktopShell.h hosts/shell/GameShell.h
  REFUSES hosts/desktop/host/DesktopHost.h app/GameApplication.h)
lumetide_room_check(lumetide_protocol SEES protocol/Protocol.h REFUSES engine/base/Log.h)
lumetide_room_check(lumetide_coin_core SEES coin-server/CoinService.h
  REFUSES engine/base/Log.h core/SaveKeys.h)
lumetide_room_check(lumetide_tapjoy SEES tapjoy/TapjoyCtrl.h core/GameManager.h
  REFUSES server/VcManager.h scene/GameScene.h)
lumetide_room_check(lumetide_server SEES server/VcManager.h protocol/Protocol.h
  REFUSES scene/GameScene.h app/GameApplication.h)
lumetide_room_check(lumetide_desktop_tapjoy SEES hosts/desktop/tapjoy/DesktopTapjoy.h
  tapjoy/TapjoyCtrl.h REFUSES app/GameApplication.h server/VcManager.h)
lumetide_room_check(lumetide_shell SEES hosts/shell/GameShell.h app/GameApplication.h
  REFUSES bridge/jni/JniEnvironment.h hosts/desktop/DesktopShell.h hosts/phone/PhoneGame.h)
if(TARGET lumetide_phone)
  lumetide_room_check(lumetide_phone SEES hosts/phone/PhoneGame.h hosts/shell/GameShell.h
    bridge/jni/JniEnvironment.h engine/backends/gles/GlesRenderer.h
    REFUSES app/GameApplication.h server/VcManager.h hosts/desktop/DesktopShell.h)
endif()

# No cycle between rooms: written once every room is declared, with each room's include
# folders as the build gives them.
function(lumetide_room_cycles_test)
  get_property(rooms GLOBAL PROPERTY LUMETIDE_ROOMS)
  set(content "")
  foreach(room IN LISTS rooms)
    string(REGEX REPLACE "=.*$" "" target "${room}")
    string(APPEND content
      "${target}=$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,|>\n")
  endforeach()
  set(list_file ${CMAKE_BINARY_DIR}/rooms-include-folders.txt)
  file(GENERATE OUTPUT ${list_file} CONTENT "${content}")
  add_test(NAME "rooms: no two rooms see each other"
    COMMAND ${CMAKE_COMMAND} -DROOMS=${list_file} -DROOMS_DIR=${LUMETIDE_ROOMS_DIR}
      -P ${PROJECT_SOURCE_DIR}/tests/rooms/RoomCycles.cmake)
  set_tests_properties("rooms: no two rooms see each other" PROPERTIES LABELS rooms)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL lumetide_room_cycles_test)
