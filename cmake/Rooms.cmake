# Rooms: each folder of ours is a library that sees only its own folder and the rooms it links.
#
# A room's include root is a folder in the build tree, rooms/<target>/, holding a link to the
# room's folder under the folder's own path (rooms/lumetide_core/core -> <source>/core), so
# includes stay written as "core/GameManager.h". Linking a room (DEPENDS) adds its include root;
# a header of a room not linked is simply not there, and the include fails to compile.
#
#   lumetide_add_room(<target> FOLDER <folder> [SOURCES <file>...] [DEPENDS <target>...]
#                     [PRIVATE <target>...])
#     A static library of the folder's *.cpp (every level), or of SOURCES when given. DEPENDS are
#     the rooms (and libraries) its headers use, PRIVATE those only its sources use.
#   lumetide_room_include(<target> <folder>)
#     Gives an existing target the room of <folder> as its include root (the engine's
#     sub-libraries share one, executables beside a room's library need none).
#
# A folder inside another room's folder that is a room itself (hosts/desktop/host, bridge/jni)
# is left out of the outer room: the outer one must link it to see it.

set(LUMETIDE_ROOMS_DIR ${CMAKE_BINARY_DIR}/rooms)
set_property(GLOBAL PROPERTY LUMETIDE_ROOMS "")

function(lumetide_room_include target folder)
  set(root ${LUMETIDE_ROOMS_DIR}/${target})
  target_include_directories(${target} PUBLIC ${root})
  set_property(GLOBAL APPEND PROPERTY LUMETIDE_ROOMS "${target}=${folder}")
endfunction()

function(lumetide_add_room target)
  cmake_parse_arguments(PARSE_ARGV 1 room "" "FOLDER" "SOURCES;DEPENDS;PRIVATE")
  if(NOT room_FOLDER)
    message(FATAL_ERROR "lumetide_add_room(${target}): FOLDER is missing")
  endif()
  set(sources ${room_SOURCES})
  if(NOT sources)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${room_FOLDER}/*.cpp)
  endif()
  add_library(${target} STATIC ${sources})
  lumetide_room_include(${target} ${room_FOLDER})
  target_link_libraries(${target} PUBLIC lumetide_options ${room_DEPENDS} PRIVATE ${room_PRIVATE})
endfunction()

# Links <dest> to <src>, or, when rooms of their own lie inside <src>, makes <dest> a folder of
# links to every other entry.
function(_lumetide_link_room_tree src dest inner)
  set(inside FALSE)
  foreach(folder IN LISTS inner)
    if(folder STREQUAL src)
      return()
    endif()
    string(FIND "${folder}" "${src}/" at)
    if(at EQUAL 0)
      set(inside TRUE)
    endif()
  endforeach()
  if(NOT inside)
    get_filename_component(parent ${dest} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${src} ${dest} SYMBOLIC)
    return()
  endif()
  file(MAKE_DIRECTORY ${dest})
  # A new entry here runs CMake again, which links it.
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${src} ${src}/*)
  foreach(entry IN LISTS entries)
    _lumetide_link_room_tree(${src}/${entry} ${dest}/${entry} "${inner}")
  endforeach()
endfunction()

# Run once every room is declared, so that rooms inside rooms are known.
function(_lumetide_make_room_links)
  get_property(rooms GLOBAL PROPERTY LUMETIDE_ROOMS)
  set(folders "")
  foreach(room IN LISTS rooms)
    string(REGEX REPLACE "^[^=]*=" "" folder "${room}")
    list(APPEND folders ${PROJECT_SOURCE_DIR}/${folder})
  endforeach()
  file(REMOVE_RECURSE ${LUMETIDE_ROOMS_DIR})
  foreach(room IN LISTS rooms)
    string(REGEX REPLACE "=.*$" "" target "${room}")
    string(REGEX REPLACE "^[^=]*=" "" folder "${room}")
    set(src ${PROJECT_SOURCE_DIR}/${folder})
    if(NOT IS_DIRECTORY ${src})
      message(FATAL_ERROR "room ${target}: no folder ${src}")
    endif()
    set(inner ${folders})
    list(REMOVE_ITEM inner ${src})
    _lumetide_link_room_tree(${src} ${LUMETIDE_ROOMS_DIR}/${target}/${folder} "${inner}")
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _lumetide_make_room_links)
