# The page as an installable app, written into the site after the page itself: the manifest,
# the icons (drawn by draw-icons), the app's script, the worker that decodes the first pictures
# and the service worker stamped with the build's digest.
set(_app ${CMAKE_CURRENT_LIST_DIR})
file(GLOB _app_icons CONFIGURE_DEPENDS ${_app}/icons/*.png)
add_custom_target(lumetide_web_app ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMETIDE_WEB_SITE}/icons
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_app_icons} ${LUMETIDE_WEB_SITE}/icons/
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_app}/manifest.webmanifest ${_app}/app.js
    ${_app}/app.css ${_app}/picture-worker.js ${LUMETIDE_WEB_SITE}/
  # The operator's setting: the coin server that serves the page, until one is given.
  COMMAND ${CMAKE_COMMAND} -DFILE=${LUMETIDE_WEB_SITE}/lumetide-config.json -P ${_app}/DefaultConfig.cmake
  COMMAND ${CMAKE_COMMAND} -DSITE=${LUMETIDE_WEB_SITE} -DTEMPLATE=${_app}/sw.js.in
    -P ${_app}/Stamp.cmake
  COMMENT "Writing the installable app's files and its service worker"
  VERBATIM)
add_dependencies(lumetide_web_app lumetide_web)

# The saved game written out and brought in (app.js).
target_sources(lumetide_web_game PRIVATE ${_app}/SaveTransfer.cpp)
find_package(SQLite3 REQUIRED)
target_link_libraries(lumetide_web_game PRIVATE SQLite::SQLite3)
