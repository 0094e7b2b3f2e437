# The JNI layer against a real JVM: a test library (the bridge's JNI build plus a driver whose
# native methods run the bridge's operations) and small Java host classes standing in for the
# phone's host activity. Three runs: a complete host, a host lacking methods, no host class.
set(_jvm_dir ${CMAKE_CURRENT_BINARY_DIR}/bridge_jvm)
set(LUMETIDE_JVM_TEST_LIBRARY lumetide_bridge_jvmtest)

add_library(${LUMETIDE_JVM_TEST_LIBRARY} SHARED
  $<TARGET_OBJECTS:lumetide_bridge_jni_objs>
  ${CMAKE_CURRENT_LIST_DIR}/BridgeDriver.cpp)
target_link_libraries(${LUMETIDE_JVM_TEST_LIBRARY} PRIVATE lumetide_bridge_jni_objs lumetide_engine)
set_target_properties(${LUMETIDE_JVM_TEST_LIBRARY} PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${_jvm_dir}/lib)

# The host class's package and name, from its class path.
string(REPLACE "/" "." LUMETIDE_HOST_CLASS_NAME_FQN "${LUMETIDE_HOST_ACTIVITY_CLASS}")
string(FIND "${LUMETIDE_HOST_CLASS_NAME_FQN}" "." _jvm_dot REVERSE)
if(_jvm_dot EQUAL -1)
  set(LUMETIDE_HOST_PACKAGE_LINE "")
  set(LUMETIDE_HOST_CLASS_SIMPLE_NAME "${LUMETIDE_HOST_CLASS_NAME_FQN}")
else()
  string(SUBSTRING "${LUMETIDE_HOST_CLASS_NAME_FQN}" 0 ${_jvm_dot} _jvm_package)
  math(EXPR _jvm_name_start "${_jvm_dot} + 1")
  string(SUBSTRING "${LUMETIDE_HOST_CLASS_NAME_FQN}" ${_jvm_name_start} -1
         LUMETIDE_HOST_CLASS_SIMPLE_NAME)
  set(LUMETIDE_HOST_PACKAGE_LINE "package ${_jvm_package};")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/Library.java.in ${_jvm_dir}/src/common/Library.java @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/H.java.in ${_jvm_dir}/src/host/H.java @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/HostActivity.java.in
               ${_jvm_dir}/src/full/${LUMETIDE_HOST_CLASS_SIMPLE_NAME}.java @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/SparseHostActivity.java.in
               ${_jvm_dir}/src/sparse/${LUMETIDE_HOST_CLASS_SIMPLE_NAME}.java @ONLY)

set(_jvm_javac ${Java_JAVAC_EXECUTABLE} -encoding UTF-8 -Xlint:all -Werror)

# lumetide_jvm_classes(NAME CLASSPATH SOURCES...): compiles one set of classes.
function(lumetide_jvm_classes name classpath)
  set(_out ${_jvm_dir}/classes/${name})
  set(_stamp ${_jvm_dir}/${name}.stamp)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_out}
    COMMAND ${_jvm_javac} -cp "${classpath}" -d ${_out} ${ARGN}
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${ARGN} ${LUMETIDE_JVM_CLASS_STAMPS}
    COMMENT "Compiling the JVM test classes (${name})"
    VERBATIM)
  set(LUMETIDE_JVM_CLASS_STAMPS ${LUMETIDE_JVM_CLASS_STAMPS} ${_stamp} PARENT_SCOPE)
endfunction()

set(LUMETIDE_JVM_CLASS_STAMPS "")
lumetide_jvm_classes(common ""
  ${CMAKE_CURRENT_LIST_DIR}/BridgeDriver.java
  ${CMAKE_CURRENT_LIST_DIR}/Check.java
  ${_jvm_dir}/src/common/Library.java)
lumetide_jvm_classes(full ${_jvm_dir}/classes/common
  ${_jvm_dir}/src/full/${LUMETIDE_HOST_CLASS_SIMPLE_NAME}.java
  ${_jvm_dir}/src/host/H.java
  ${CMAKE_CURRENT_LIST_DIR}/FullHostTest.java)
lumetide_jvm_classes(sparse ${_jvm_dir}/classes/common
  ${_jvm_dir}/src/sparse/${LUMETIDE_HOST_CLASS_SIMPLE_NAME}.java
  ${_jvm_dir}/src/host/H.java
  ${CMAKE_CURRENT_LIST_DIR}/SparseHostTest.java)
lumetide_jvm_classes(noclass ${_jvm_dir}/classes/common
  ${CMAKE_CURRENT_LIST_DIR}/NoHostClassTest.java)
add_custom_target(bridge_jvm_classes ALL DEPENDS ${LUMETIDE_JVM_CLASS_STAMPS})
add_dependencies(bridge_jvm_classes ${LUMETIDE_JVM_TEST_LIBRARY})

# A sanitized library cannot be loaded by a JVM unless the sanitizer runtimes come first: they
# are preloaded. The JVM's own allocations are never freed, so leak checking stays off, and the
# JVM handles its own SIGSEGVs (implicit null checks, safepoints).
set(_jvm_environment "")
if(LUMETIDE_SANITIZE)
  set(_jvm_preload "")
  # clang's one shared runtime holds both sanitizers.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(_jvm_runtimes libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so)
  else()
    set(_jvm_runtimes libasan.so libubsan.so)
  endif()
  foreach(_runtime ${_jvm_runtimes})
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_runtime}
                    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
      message(FATAL_ERROR "The JVM tests need ${_runtime} of ${CMAKE_CXX_COMPILER} to preload")
    endif()
    list(APPEND _jvm_preload "${_path}")
  endforeach()
  list(JOIN _jvm_preload ":" _jvm_preload)
  set(_jvm_environment
    "LD_PRELOAD=${_jvm_preload}"
    "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

set(_jvm_run ${Java_JAVA_EXECUTABLE} -Xcheck:jni -Xshare:off -Dfile.encoding=UTF-8
    -Dstdout.encoding=UTF-8 -Djava.library.path=${_jvm_dir}/lib)
foreach(_run full:FullHostTest sparse:SparseHostTest noclass:NoHostClassTest)
  string(REPLACE ":" ";" _run "${_run}")
  list(GET _run 0 _classes)
  list(GET _run 1 _main)
  add_test(NAME bridge_jvm.${_classes}
    COMMAND ${_jvm_run} -cp ${_jvm_dir}/classes/common:${_jvm_dir}/classes/${_classes} ${_main})
  set_tests_properties(bridge_jvm.${_classes} PROPERTIES
    ENVIRONMENT "${_jvm_environment}"
    # Checked JNI reports misuse (calls with an exception pending, references piling up) as
    # warnings; here they fail the run.
    FAIL_REGULAR_EXPRESSION "WARNING in native method|WARNING: JNI local refs|FATAL ERROR|\\[FAIL\\]"
    TIMEOUT 120)
endforeach()

# The whole game from the phone's library, on a surfaceless OpenGL ES context, against the
# desktop's headless frame of the same start.
# The desktop game `lumetide` is defined later, under hosts/, whenever the SDL backend exists.
if(TARGET lumetide_phone AND TARGET lumetide_engine_egl_offscreen AND TARGET lumetide_engine_sdl)
  add_library(lumetide_jvm_egl SHARED ${CMAKE_CURRENT_LIST_DIR}/EglSurface.cpp)
  target_include_directories(lumetide_jvm_egl PRIVATE
    $<TARGET_PROPERTY:lumetide_bridge_jni_objs,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(lumetide_jvm_egl PRIVATE lumetide_engine_egl_offscreen)
  set_target_properties(lumetide_jvm_egl PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${_jvm_dir}/lib)

  set(LUMETIDE_JVM_TEST_LIBRARY lumetide)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/HostActivity.java.in
                 ${_jvm_dir}/src/game/${LUMETIDE_HOST_CLASS_SIMPLE_NAME}.java @ONLY)
  lumetide_jvm_classes(game ""
    ${_jvm_dir}/src/game/${LUMETIDE_HOST_CLASS_SIMPLE_NAME}.java
    ${_jvm_dir}/src/host/H.java
    ${CMAKE_CURRENT_LIST_DIR}/EglSurface.java
    ${CMAKE_CURRENT_LIST_DIR}/PhoneGameTest.java)
  add_custom_target(phone_jvm_classes ALL DEPENDS ${_jvm_dir}/game.stamp)
  add_dependencies(phone_jvm_classes lumetide_phone lumetide_jvm_egl)

  # Both games pass the title's server steps against a real coin server of their own. The
  # sanitizer runtimes are preloaded into the JVM only: the helper and the server have their own.
  add_executable(coin_server_beside ${CMAKE_CURRENT_LIST_DIR}/CoinServerBeside.cpp)
  target_link_libraries(coin_server_beside PRIVATE lumetide_coin_test_support)

  set(_phone_frames 90)
  set(_phone_run ${_jvm_dir}/phone_run)
  add_test(NAME phone_jvm.desktop_frame
    COMMAND $<TARGET_FILE:coin_server_beside> ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy
      SDL_AUDIODRIVER=dummy
      $<TARGET_FILE:lumetide> --headless --mute --frames ${_phone_frames} --window 1080x1920
      --server @SERVER@
      --data-dir ${PROJECT_SOURCE_DIR}/data --save-dir ${_phone_run}/desktop-save
      --screenshot ${_phone_run}/desktop.png)
  add_test(NAME phone_jvm.clean
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_phone_run})
  add_test(NAME phone_jvm.game
    COMMAND $<TARGET_FILE:coin_server_beside> ${CMAKE_COMMAND} -E env ${_jvm_environment} ${_jvm_run} -cp ${_jvm_dir}/classes/game
      -Djava.library.path=${_jvm_dir}/lib:$<TARGET_FILE_DIR:lumetide_phone>
      PhoneGameTest ${PROJECT_SOURCE_DIR}/data ${_phone_run}/phone-save ${_phone_run}/desktop.png
      ${_phone_frames} @SERVER@)
  add_test(NAME phone_jvm.alert
    COMMAND $<TARGET_FILE:coin_server_beside> ${CMAKE_COMMAND} -E env ${_jvm_environment} ${_jvm_run} -cp ${_jvm_dir}/classes/game
      -Djava.library.path=${_jvm_dir}/lib:$<TARGET_FILE_DIR:lumetide_phone>
      PhoneGameTest ${PROJECT_SOURCE_DIR}/data ${_phone_run}/alert-save ${_phone_run}/desktop.png
      ${_phone_frames} @SERVER@ alert)
  set_tests_properties(phone_jvm.alert PROPERTIES FIXTURES_REQUIRED phone_clean
    FAIL_REGULAR_EXPRESSION "WARNING in native method|WARNING: JNI local refs|FATAL ERROR|\\[FAIL\\]"
    TIMEOUT 300)
  # The main screen from the save the game run leaves: the desktop's frame, then the phone's, at
  # each of the surface's shapes.
  add_executable(phone_main_reference ${CMAKE_CURRENT_LIST_DIR}/MainScreenReference.cpp)
  target_link_libraries(phone_main_reference PRIVATE lumetide_game lumetide_bridge_host_layer
    lumetide_engine_sdl)
  set(_phone_main_frames 90)
  foreach(_shape 1080x1920 1080x2400 1440x3120)
    string(REPLACE "x" ";" _size ${_shape})
    add_test(NAME phone_jvm.main_reference.${_shape}
      COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
        $<TARGET_FILE:phone_main_reference> ${PROJECT_SOURCE_DIR}/data ${_phone_run}/phone-save
        ${_phone_main_frames} ${_size} ${_phone_run}/desktop-main-${_shape}.png)
    set_tests_properties(phone_jvm.main_reference.${_shape} PROPERTIES
      FIXTURES_REQUIRED phone_main_save FIXTURES_SETUP phone_main_reference.${_shape})
    add_test(NAME phone_jvm.main_screen.${_shape}
      COMMAND $<TARGET_FILE:coin_server_beside> ${CMAKE_COMMAND} -E env ${_jvm_environment} ${_jvm_run} -cp ${_jvm_dir}/classes/game
        -Djava.library.path=${_jvm_dir}/lib:$<TARGET_FILE_DIR:lumetide_phone>
        PhoneGameTest ${PROJECT_SOURCE_DIR}/data ${_phone_run}/phone-save
        ${_phone_run}/desktop-main-${_shape}.png ${_phone_main_frames} @SERVER@ main ${_size})
    set_tests_properties(phone_jvm.main_screen.${_shape} PROPERTIES
      FIXTURES_REQUIRED "phone_main_save;phone_main_reference.${_shape}"
      FAIL_REGULAR_EXPRESSION "WARNING in native method|WARNING: JNI local refs|FATAL ERROR|\\[FAIL\\]"
      TIMEOUT 300)
  endforeach()
  set_tests_properties(phone_jvm.game PROPERTIES FIXTURES_SETUP phone_main_save)
  set_tests_properties(phone_jvm.clean PROPERTIES FIXTURES_SETUP phone_clean)
  set_tests_properties(phone_jvm.desktop_frame PROPERTIES FIXTURES_SETUP phone_desktop_frame
    FIXTURES_REQUIRED phone_clean)
  set_tests_properties(phone_jvm.game PROPERTIES FIXTURES_REQUIRED "phone_desktop_frame;phone_clean"
    FAIL_REGULAR_EXPRESSION "WARNING in native method|WARNING: JNI local refs|FATAL ERROR|\\[FAIL\\]"
    TIMEOUT 300)
endif()

if(TARGET lumetide_phone)
  add_test(NAME phone_library.links
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:lumetide_phone> -DREADELF=${CMAKE_READELF}
      -DNM=${CMAKE_NM} -P ${CMAKE_CURRENT_LIST_DIR}/PhoneLibraryLinks.cmake)
endif()
