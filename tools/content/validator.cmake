# The content validator: a library (so tests can run it on fixtures) and the command-line tool
# that checks data/Images.
add_library(lumetide_content_validator STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ContentValidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContentValidatorLists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContentValidatorLooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContentValidatorMusic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContentValidatorSheet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFit.cpp)
lumetide_room_include(lumetide_content_validator tools/content)
# libmpg123 decodes the music, whose loops are checked sample by sample.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
target_link_libraries(lumetide_content_validator PUBLIC lumetide_engine PRIVATE PkgConfig::MPG123)

add_executable(validate_content ${CMAKE_CURRENT_LIST_DIR}/validate_content.cpp)
target_link_libraries(validate_content PRIVATE lumetide_content_validator)
