# One line per area: include(${CMAKE_CURRENT_LIST_DIR}/<area>/suite.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/engine/services_suite.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/content/suite.cmake OPTIONAL)
