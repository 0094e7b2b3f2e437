# cmake -DCOMPILER=<c++> -DINCLUDES=<dir|dir...> -DHEADER=<path> -DEXPECT=SEES|REFUSES
#       -DWORK=<folder> -P RoomCheck.cmake
# Compiles one file that includes HEADER against a room's include folders. SEES: it compiles.
# REFUSES: it fails because HEADER is not found (and for no other reason).
string(MAKE_C_IDENTIFIER "${HEADER}" id)
set(file "${WORK}/${id}.cpp")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${file}" "#include \"${HEADER}\"\n")
string(REPLACE "|" ";" includes "${INCLUDES}")
set(flags -std=c++20 -fsyntax-only)
foreach(dir IN LISTS includes)
  list(APPEND flags "-I${dir}")
endforeach()
execute_process(COMMAND "${COMPILER}" ${flags} "${file}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" quoted "${HEADER}")
if(EXPECT STREQUAL "SEES")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${HEADER} should compile in this room:\n${output}")
  endif()
elseif(result EQUAL 0)
  message(FATAL_ERROR "${HEADER} compiled in a room that must not see it")
elseif(NOT output MATCHES "${quoted}'?:? (No such file or directory|file not found)")
  message(FATAL_ERROR "${HEADER} failed for another reason than not being there:\n${output}")
endif()
