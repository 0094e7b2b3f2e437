# The browser build: Debian's emscripten, and the C libraries built for WebAssembly from Debian's
# source packages by scripts/web/build-libs (its cache is outside the repository, so every clone
# on this machine shares it). Emscripten's downloaded ports are never used.
execute_process(COMMAND em-config EMSCRIPTEN_ROOT OUTPUT_VARIABLE _lumetide_em_root
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _lumetide_em_result)
if(NOT _lumetide_em_result EQUAL 0 OR NOT EXISTS "${_lumetide_em_root}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "emscripten is not installed (scripts/setup installs Debian's package)")
endif()
include("${_lumetide_em_root}/cmake/Modules/Platform/Emscripten.cmake")

# Emscripten's optimiser runs on Node and needs acorn: Debian's node-acorn lives in
# /usr/share/nodejs, which a Node.js not from Debian does not search.
set(_lumetide_node_path "$ENV{NODE_PATH}")
if(NOT _lumetide_node_path MATCHES "/usr/share/nodejs")
  if(_lumetide_node_path)
    set(_lumetide_node_path "${_lumetide_node_path}:/usr/share/nodejs")
  else()
    set(_lumetide_node_path "/usr/share/nodejs")
  endif()
endif()
set(ENV{NODE_PATH} "${_lumetide_node_path}")
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${_lumetide_node_path})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${_lumetide_node_path})

# The libraries' prefix, built once per machine (and per version of them or of the toolchain).
if(NOT DEFINED ENV{LUMETIDE_WASM_LIBS})
  get_filename_component(_lumetide_source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  execute_process(COMMAND "${_lumetide_source}/scripts/web/build-libs"
    OUTPUT_VARIABLE _lumetide_wasm_libs OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _lumetide_libs_result)
  if(NOT _lumetide_libs_result EQUAL 0 OR NOT IS_DIRECTORY "${_lumetide_wasm_libs}")
    message(FATAL_ERROR "scripts/web/build-libs failed: the WebAssembly libraries are missing")
  endif()
  set(ENV{LUMETIDE_WASM_LIBS} "${_lumetide_wasm_libs}")
endif()
set(LUMETIDE_WASM_LIBS "$ENV{LUMETIDE_WASM_LIBS}")
list(APPEND CMAKE_FIND_ROOT_PATH "${LUMETIDE_WASM_LIBS}")
list(APPEND CMAKE_PREFIX_PATH "${LUMETIDE_WASM_LIBS}")
set(OPENSSL_ROOT_DIR "${LUMETIDE_WASM_LIBS}")
set(OPENSSL_USE_STATIC_LIBS TRUE)

# RapidJSON is headers only: Debian's rapidjson-dev, seen alone (not the rest of /usr/include,
# which is the build machine's C library).
set(_lumetide_headers "${CMAKE_BINARY_DIR}/wasm-headers")
if(NOT EXISTS "${_lumetide_headers}/rapidjson" AND EXISTS /usr/include/rapidjson)
  file(MAKE_DIRECTORY "${_lumetide_headers}")
  file(CREATE_LINK /usr/include/rapidjson "${_lumetide_headers}/rapidjson" SYMBOLIC)
endif()
string(APPEND CMAKE_CXX_FLAGS_INIT " -isystem ${_lumetide_headers}")
# The floating-point std::from_chars this libc++ lacks (see the header).
string(APPEND CMAKE_CXX_FLAGS_INIT
  " -include ${CMAKE_CURRENT_LIST_DIR}/../hosts/web/compat/FloatFromChars.h")
# RapidJSON's iterator comparisons read as ambiguous to this clang in C++20; later ones accept them.
string(APPEND CMAKE_CXX_FLAGS_INIT " -Wno-ambiguous-reversed-operator")
# The GL ES headers are the sysroot's own, found without naming a folder: naming the sysroot's
# include folder again reorders it before the C++ library's and breaks <cstddef>.
set(LUMETIDE_GLES2_INCLUDE_DIR "${_lumetide_headers}" CACHE PATH "GL ES 2 headers (the sysroot's)")
