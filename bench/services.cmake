# The engine services against their baselines: settings write+flush against one pwrite+fdatasync,
# stage-table loading against a bare pugixml parse. Prints the ratios after the table.
add_executable(bench_services
  ${CMAKE_CURRENT_LIST_DIR}/services_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services_plist.cpp)
target_link_libraries(bench_services PRIVATE lumetide_engine benchmark::benchmark pugixml::pugixml)
target_compile_definitions(bench_services PRIVATE LUMETIDE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
