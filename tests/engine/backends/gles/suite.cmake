# The OpenGL ES renderer on Mesa's surfaceless EGL, checked against the SDL renderer.
if(TARGET lumetide_engine_egl_offscreen AND TARGET lumetide_engine_sdl)
  lumetide_add_test_suite(engine_gles_tests ${CMAKE_CURRENT_LIST_DIR}/GlesRenderer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OutputSizes_test.cpp ${CMAKE_CURRENT_LIST_DIR}/OnlyWhatShows_test.cpp)
  target_link_libraries(engine_gles_tests PRIVATE lumetide_engine_gles
    lumetide_engine_egl_offscreen lumetide_engine_sdl)
endif()
