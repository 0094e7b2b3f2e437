# The bridge: its logic on the scripted host, and the JNI layer against a real JVM.

lumetide_add_test_suite(bridge_tests
  ${CMAKE_CURRENT_LIST_DIR}/BridgeTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CallbackSlot_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostAnswers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IapPayload_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NativeBridge_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptedHost_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Sha1_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Utf16_test.cpp
  ${PROJECT_SOURCE_DIR}/bridge/jni/Utf16.cpp)
# The game's share-bonus rule.
target_link_libraries(bridge_tests PRIVATE lumetide_game)

if(LUMETIDE_BRIDGE_HAS_JNI)
  include(${CMAKE_CURRENT_LIST_DIR}/jvm/jvm.cmake)
endif()

# The desktop host, headless: its dialogs as nodes, tapped like the game's own.
if(TARGET lumetide_desktop_host)
  file(GLOB LUMETIDE_DESKTOP_HOST_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/desktop/*_test.cpp)
  lumetide_add_test_suite(desktop_host_tests ${LUMETIDE_DESKTOP_HOST_TESTS})
  target_link_libraries(desktop_host_tests PRIVATE lumetide_desktop_host lumetide_engine_sdl
    lumetide_game)
  # The shares show the shipped stage pictures.
  target_compile_definitions(desktop_host_tests PRIVATE
    LUMETIDE_DATA_ROOT="${PROJECT_SOURCE_DIR}/data")
endif()
