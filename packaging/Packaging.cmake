# What `cmake --install` lays out and CPack packs into a .deb, as a Linux game is installed:
#   games/lumetide, games/lumetide-coin-server   the game and the coin server it starts
#   share/lumetide/Images/                        the content (fonts/ links to fonts-hanazono)
#   share/lumetide/lumetide-coin-server.json      the server's configuration, and the
#   share/lumetide/desktop-store-dev-private.pem  desktop store's key it trusts (development)
#   share/applications/, share/metainfo/, share/icons/hicolor/, share/man/, share/doc/lumetide/
# The game finds all of it from its own folder (hosts/desktop/InstalledLayout.h).
if(NOT TARGET lumetide OR NOT TARGET lumetide-coin-server)
  return()
endif()

include(GNUInstallDirs)
set(LUMETIDE_APP_ID "com.quorvane.lumetide")
set(LUMETIDE_SHARE "${CMAKE_INSTALL_DATADIR}/lumetide")
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(staged ${CMAKE_BINARY_DIR}/packaging)

# The icons, drawn from the creature's first form at every hicolor size.
find_package(PNG REQUIRED)
add_executable(lumetide_make_icons ${PROJECT_SOURCE_DIR}/tools/icons/make_icons.cpp)
target_link_libraries(lumetide_make_icons PRIVATE lumetide_options lumetide_engine_media PNG::PNG)
set(LUMETIDE_ICON_SIZES 16 24 32 48 64 128 256 512)
set(LUMETIDE_ICON_ART ${PROJECT_SOURCE_DIR}/data/Images/character/character_01_1.png)
set(icons "")
foreach(size IN LISTS LUMETIDE_ICON_SIZES)
  list(APPEND icons ${staged}/hicolor/${size}x${size}/apps/${LUMETIDE_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${icons}
  COMMAND lumetide_make_icons ${LUMETIDE_ICON_ART} ${staged}/hicolor ${LUMETIDE_APP_ID}
    ${LUMETIDE_ICON_SIZES}
  DEPENDS lumetide_make_icons ${LUMETIDE_ICON_ART}
  COMMENT "Drawing the desktop icons"
  VERBATIM)

# Manual pages and the changelog, compressed as Debian wants them (no timestamp, -9).
find_program(LUMETIDE_GZIP gzip REQUIRED)
set(compressed "")
foreach(file lumetide.6 lumetide-coin-server.1 changelog)
  add_custom_command(OUTPUT ${staged}/${file}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${staged}
    COMMAND ${LUMETIDE_GZIP} -9nc ${packaging}/${file} > ${staged}/${file}.gz
    DEPENDS ${packaging}/${file}
    VERBATIM)
  list(APPEND compressed ${staged}/${file}.gz)
endforeach()
add_custom_target(lumetide_package_files ALL DEPENDS ${icons} ${compressed})

# A game's programs go to games/ (Debian's section "games"); the server sits beside the game,
# which starts it from there.
install(TARGETS lumetide lumetide-coin-server RUNTIME DESTINATION games)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/Images DESTINATION ${LUMETIDE_SHARE}
  PATTERN fonts EXCLUDE)
# The font is Debian's (fonts-hanazono), linked rather than copied.
install(CODE "
  set(fonts \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${LUMETIDE_SHARE}/Images/fonts\")
  file(MAKE_DIRECTORY \"\${fonts}\")
  file(CREATE_LINK \"${LUMETIDE_FONT_FILE}\" \"\${fonts}/HanaMinA.ttf\" SYMBOLIC)
  message(STATUS \"Linking: \${fonts}/HanaMinA.ttf -> ${LUMETIDE_FONT_FILE}\")")
install(FILES ${PROJECT_SOURCE_DIR}/coin-server/config/lumetide-coin-server.json
  ${PROJECT_SOURCE_DIR}/protocol/dev/desktop-store-dev-private.pem
  DESTINATION ${LUMETIDE_SHARE})
install(FILES ${packaging}/${LUMETIDE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/${LUMETIDE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${staged}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${staged}/lumetide.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${staged}/lumetide-coin-server.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging}/copyright ${staged}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumetide)

# The .deb: `cpack -G DEB` in a release build. Its dependencies are the Debian packages of the
# libraries the programs link (dpkg-shlibdeps), the font and the browser opener.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumetide)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_CONTACT "Quorvane <support@quorvane.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "creature-raising game with twelve forms to evolve")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Food walks about the window; click it and the creature
born from a glowing drop runs to eat it. Every bite fills its EXP, and a full
gauge makes it evolve, through twelve forms with stories, questions, endings
and rebirths. The game's text is Japanese.

The package holds the game and the coin server it starts for itself on
loopback.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.quorvane.com/lumetide/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded when first needed rather than linked (sound, screenshots, HTTP), so named here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-hanazono, libsdl2-mixer-2.0-0, libsdl2-image-2.0-0, libcurl4")
# Opening pages in the browser; reminders through the desktop's notification service.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, libglib2.0-bin | libnotify-bin")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
