# The game: one static library of every subsystem folder, linked by the desktop shell, the
# phone library, the tests and the benchmarks. A new subsystem folder joins the list.
set(LUMETIDE_GAME_FOLDERS app core scene story ui server)
set(LUMETIDE_GAME_GLOBS)
foreach(folder IN LISTS LUMETIDE_GAME_FOLDERS)
  list(APPEND LUMETIDE_GAME_GLOBS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
endforeach()
file(GLOB_RECURSE LUMETIDE_GAME_SOURCES CONFIGURE_DEPENDS ${LUMETIDE_GAME_GLOBS})
# The protocol constants the server client shares with the coin server.
if(NOT TARGET lumetide_protocol)
  add_subdirectory(${PROJECT_SOURCE_DIR}/protocol ${CMAKE_BINARY_DIR}/protocol)
endif()
add_library(lumetide_game STATIC ${LUMETIDE_GAME_SOURCES})
target_include_directories(lumetide_game PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lumetide_game PUBLIC lumetide_engine lumetide_protocol ${LUMETIDE_GAME_EXTRA_LIBS})
