# Writes FILE, the page's settings, with the defaults unless an operator's file is there.
if(NOT EXISTS ${FILE})
  file(WRITE ${FILE} "{\"coinServer\": \"\"}\n")
endif()
