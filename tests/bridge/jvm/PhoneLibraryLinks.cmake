# Run as a test (cmake -P): the phone library exports only JNI_OnLoad and the host's native
# methods, and needs no window system, no SDL video, picture or sound library, and no EGL (the
# host owns the surface).
#   -DLIBRARY=<liblumetide.so> -DREADELF=<readelf> -DNM=<nm>
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "${NM} cannot read ${LIBRARY}")
endif()
string(REPLACE "\n" ";" symbols "${symbols}")
set(exported 0)
foreach(line IN LISTS symbols)
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    set(name ${CMAKE_MATCH_1})
    if(NOT name MATCHES "^(JNI_OnLoad|Java_.+)$")
      message(SEND_ERROR "exported beside the JNI entry points: ${name}")
    endif()
    math(EXPR exported "${exported} + 1")
  endif()
endforeach()
if(exported LESS 2)
  message(SEND_ERROR "the library exports no JNI entry points")
endif()

execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic)
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
foreach(entry IN LISTS needed)
  if(entry MATCHES "libX11|libxcb|libwayland|SDL2_image|SDL2_mixer|libEGL|libGL\\.|libGLX")
    message(SEND_ERROR "the phone library needs ${entry}")
  endif()
endforeach()
message(STATUS "${exported} symbols exported; needs: ${needed}")
