# The shipped content pack is checked by the validator, and the validator by its own tests.
include(${PROJECT_SOURCE_DIR}/tools/content/validator.cmake)

add_test(NAME content_pack COMMAND validate_content ${PROJECT_SOURCE_DIR}/data/Images)
# Every stage's ground holds the band food and the creature walk on, in the generator's own
# drawings (which know their ground from the sea and the sky behind it).
add_test(NAME content_ground_band COMMAND /usr/bin/python3 -B -m gen.checks
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tools/content)

lumetide_add_test_suite(content_tests
  ${CMAKE_CURRENT_LIST_DIR}/ContentValidator_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFit_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContentFixture.cpp)
# zlib writes the fixture's creature pictures, whose pixels the validator reads.
find_package(ZLIB REQUIRED)
target_link_libraries(content_tests PRIVATE lumetide_content_validator ZLIB::ZLIB)
target_compile_definitions(content_tests PRIVATE
  LUMETIDE_CONTENT_TEST_LOOP="${CMAKE_CURRENT_LIST_DIR}/media/loop.mp3")
