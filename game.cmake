# The game: one room per subsystem folder, each linking the rooms it uses (the arrows of the
# README's layout). lumetide_game is the whole game, as the desktop shell, the phone library, the
# tests and the benchmarks link it. A new subsystem folder is one lumetide_add_room line here and
# joins lumetide_game.
lumetide_add_room(lumetide_core FOLDER core DEPENDS lumetide_engine)
lumetide_add_room(lumetide_ui FOLDER ui DEPENDS lumetide_core lumetide_bridge lumetide_engine)
lumetide_add_room(lumetide_story FOLDER story
  DEPENDS lumetide_ui lumetide_core lumetide_bridge lumetide_engine)
lumetide_add_room(lumetide_scene FOLDER scene
  DEPENDS lumetide_story lumetide_core lumetide_bridge lumetide_engine)
lumetide_add_room(lumetide_app FOLDER app
  DEPENDS lumetide_scene lumetide_story lumetide_ui lumetide_core lumetide_bridge lumetide_engine)

add_library(lumetide_game INTERFACE)
target_link_libraries(lumetide_game INTERFACE lumetide_app)
