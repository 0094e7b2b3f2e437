# Engine services (settings store, plist loading, resource paths, HTTP). Each adds its library
# to LUMETIDE_ENGINE_SERVICE_LIBS.
set(LUMETIDE_ENGINE_SERVICE_LIBS "")

find_package(SQLite3 REQUIRED)
find_package(pugixml REQUIRED CONFIG)
if(NOT EMSCRIPTEN)
  find_package(CURL REQUIRED)
endif()

# Settings store: SQLite, one file per installation.
add_library(lumetide_engine_storage STATIC
  ${CMAKE_CURRENT_LIST_DIR}/storage/SettingsStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/storage/SettingsStoreOpen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/storage/SettingsStoreRewrite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/storage/SettingsSalvage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/storage/UserSettings.cpp)
target_link_libraries(lumetide_engine_storage PUBLIC lumetide_engine_core PRIVATE SQLite::SQLite3)
list(APPEND LUMETIDE_ENGINE_SERVICE_LIBS lumetide_engine_storage)

# Content loading: resource paths and property lists.
add_library(lumetide_engine_content STATIC
  ${CMAKE_CURRENT_LIST_DIR}/content/ResourcePaths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/content/Plist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/content/PlistPlainReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/content/PlistValue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/content/PlistXmlReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/content/PlistGeometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/content/FileUtils.cpp)
target_link_libraries(lumetide_engine_content PUBLIC lumetide_engine_core PRIVATE pugixml::pugixml)
list(APPEND LUMETIDE_ENGINE_SERVICE_LIBS lumetide_engine_content)

if(EMSCRIPTEN)
  # HTTP client in the browser: the page's Fetch API, on the main thread.
  add_library(lumetide_engine_net STATIC
    ${CMAKE_CURRENT_LIST_DIR}/net/HttpClientFetch.cpp)
  target_link_libraries(lumetide_engine_net PUBLIC lumetide_engine_core)
else()
  # HTTP client: libcurl on a worker thread, responses delivered on the main thread.
  add_library(lumetide_engine_net STATIC
    ${CMAKE_CURRENT_LIST_DIR}/net/HttpClient.cpp)
  # libcurl only for its header: the client's worker loads it with the first request.
  target_link_libraries(lumetide_engine_net PUBLIC lumetide_engine_core PRIVATE ${CMAKE_DL_LIBS})
  target_include_directories(lumetide_engine_net
    PRIVATE $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
endif()
list(APPEND LUMETIDE_ENGINE_SERVICE_LIBS lumetide_engine_net)
