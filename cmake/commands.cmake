# The command catalogue (src/commands/catalogue.tsv) is the one list of commands: a host tool reads
# it with the module headers and writes the router's table (in shards) into the main layer and the
# pages' typed command map into ui/src/shell/commands.ts (committed, rewritten only when it
# changes); from the event list (src/ipc/event_list.hpp) it writes the pages' event map,
# ui/src/shell/event-map.ts, the same way. A catalogue
# row without its handler, a handler without its row, a handler outside its module's namespace, or
# keys that do not match the handler fail the build, naming the command.
#
# Included from the top-level CMakeLists.txt after the main layer exists.

add_executable(vam_generate_commands ${CMAKE_SOURCE_DIR}/tools/generate_commands.cpp)

set(VAM_CATALOGUE ${CMAKE_SOURCE_DIR}/src/commands/catalogue.tsv)
set(VAM_COMMAND_TABLE ${CMAKE_BINARY_DIR}/generated/command_table.cpp)
# The table is written in this many shards that compile in parallel (each includes only its own
# modules' headers), joined by command_table.cpp. Each extra source costs some seconds of fixed
# compile time, so a few shards, not one per module.
set(VAM_COMMAND_SHARDS 8)
set(VAM_COMMAND_SOURCES ${VAM_COMMAND_TABLE})
math(EXPR last_shard "${VAM_COMMAND_SHARDS} - 1")
foreach(i RANGE ${last_shard})
  list(APPEND VAM_COMMAND_SOURCES ${CMAKE_BINARY_DIR}/generated/command_table_${i}.cpp)
endforeach()
set(VAM_COMMAND_MAP ${CMAKE_SOURCE_DIR}/ui/src/shell/commands.ts)
set(VAM_EVENT_LIST ${CMAKE_SOURCE_DIR}/src/ipc/event_list.hpp)
set(VAM_EVENT_MAP ${CMAKE_SOURCE_DIR}/ui/src/shell/event-map.ts)
set(VAM_COMMANDS_STAMP ${CMAKE_BINARY_DIR}/generated/commands.stamp)
file(GLOB_RECURSE VAM_MODULE_HEADERS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/commands/*.hpp ${CMAKE_SOURCE_DIR}/src/services/*.hpp)

add_custom_command(
  OUTPUT ${VAM_COMMAND_SOURCES} ${VAM_COMMANDS_STAMP}
  COMMAND vam_generate_commands --catalogue ${VAM_CATALOGUE} --src ${CMAKE_SOURCE_DIR}/src
          --table ${VAM_COMMAND_TABLE} --map ${VAM_COMMAND_MAP} --shards ${VAM_COMMAND_SHARDS}
          --events ${VAM_EVENT_LIST} --event-map ${VAM_EVENT_MAP}
  COMMAND ${CMAKE_COMMAND} -E touch ${VAM_COMMANDS_STAMP}
  DEPENDS vam_generate_commands ${VAM_CATALOGUE} ${VAM_MODULE_HEADERS} ${VAM_EVENT_LIST}
  COMMENT "Generating the command table and the pages' command and event maps"
  VERBATIM)
add_custom_target(vam_command_map DEPENDS ${VAM_COMMANDS_STAMP})

target_sources(vam_main PRIVATE ${VAM_COMMAND_SOURCES})
# The shards compile side by side, each alone, not in the layer's batches.
set_source_files_properties(${VAM_COMMAND_SOURCES} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
