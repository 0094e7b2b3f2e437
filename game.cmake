# The game: one static library of every subsystem folder, linked by the desktop shell, the
# phone library, the tests and the benchmarks.
file(GLOB_RECURSE LUMETIDE_GAME_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/app/*.cpp ${PROJECT_SOURCE_DIR}/core/*.cpp
  ${PROJECT_SOURCE_DIR}/scene/*.cpp ${PROJECT_SOURCE_DIR}/story/*.cpp
  ${PROJECT_SOURCE_DIR}/ui/*.cpp ${PROJECT_SOURCE_DIR}/shop/*.cpp
  ${PROJECT_SOURCE_DIR}/server/*.cpp ${PROJECT_SOURCE_DIR}/tapjoy/*.cpp)
add_library(lumetide_game STATIC ${LUMETIDE_GAME_SOURCES})
target_include_directories(lumetide_game PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lumetide_game PUBLIC lumetide_engine ${LUMETIDE_GAME_EXTRA_LIBS})
