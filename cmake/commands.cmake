# The command catalogue (src/commands/catalogue.tsv) is the one list of commands: a host tool reads
# it with the module headers and writes the router's table (in shards) into the main layer and the
# source of the contract program. That program includes every module header and the event list
# (src/ipc/event_list.hpp) and writes the pages' contract from the handlers' and records' own types:
# the typed command map ui/src/shell/commands.ts, the records ui/src/shell/contract.ts and the event
# map ui/src/shell/event-map.ts (committed, rewritten only when they change). A catalogue row without
# its handler, a handler without its row, a handler outside its module's namespace, or keys that do
# not match the handler fail the build, naming the command; so does a page that no longer matches
# the contract, at the pages' type check.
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
set(VAM_RECORD_MAP ${CMAKE_SOURCE_DIR}/ui/src/shell/contract.ts)
set(VAM_CONTRACT_SOURCE ${CMAKE_BINARY_DIR}/generated/contract_program.cpp)
set(VAM_COMMANDS_STAMP ${CMAKE_BINARY_DIR}/generated/commands.stamp)
set(VAM_CONTRACT_STAMP ${CMAKE_BINARY_DIR}/generated/contract.stamp)
file(GLOB_RECURSE VAM_MODULE_HEADERS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/commands/*.hpp ${CMAKE_SOURCE_DIR}/src/services/*.hpp)

add_custom_command(
  OUTPUT ${VAM_COMMAND_SOURCES} ${VAM_CONTRACT_SOURCE} ${VAM_COMMANDS_STAMP}
  COMMAND vam_generate_commands --catalogue ${VAM_CATALOGUE} --src ${CMAKE_SOURCE_DIR}/src
          --table ${VAM_COMMAND_TABLE} --contract ${VAM_CONTRACT_SOURCE} --shards ${VAM_COMMAND_SHARDS}
          --events ${VAM_EVENT_LIST}
  COMMAND ${CMAKE_COMMAND} -E touch ${VAM_COMMANDS_STAMP}
  DEPENDS vam_generate_commands ${VAM_CATALOGUE} ${VAM_MODULE_HEADERS} ${VAM_EVENT_LIST}
  COMMENT "Generating the command table and the contract program"
  VERBATIM)

# The contract program names the handlers' types only, never calls them: it compiles with the
# commands layer's headers and links only the runtime (what the headers' inline code refers to), so
# that it is built again when a header changes, not with every source of the back end. It moves its
# stamp only when it changed a file: the pages are built again when their contract changed.
#
# It is the longest single step of a build, and the program and the pages need only the committed
# contract, so the default target leaves it out: the tests' build writes the contract (`vam_tests`,
# and `all` where the tests are part of it), where CommandMap.TheCommittedCopyIsCurrent then fails a
# stale copy, and `--target vam_command_map` writes it by hand.
add_executable(vam_contract EXCLUDE_FROM_ALL ${VAM_CONTRACT_SOURCE} ${CMAKE_SOURCE_DIR}/tools/contract/contract.cpp
  ${CMAKE_SOURCE_DIR}/tools/contract/free_json_replies.cpp ${CMAKE_SOURCE_DIR}/tools/contract/value_sets.cpp)
target_include_directories(vam_contract PRIVATE ${CMAKE_SOURCE_DIR}/tools
  $<TARGET_PROPERTY:vam_commands,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(vam_contract PRIVATE $<TARGET_PROPERTY:vam_commands,INTERFACE_COMPILE_DEFINITIONS>)
target_link_libraries(vam_contract PRIVATE vam_runtime)
add_custom_command(
  OUTPUT ${VAM_CONTRACT_STAMP}
  COMMAND vam_contract --commands ${VAM_COMMAND_MAP} --records ${VAM_RECORD_MAP} --events ${VAM_EVENT_MAP}
          --stamp ${VAM_CONTRACT_STAMP}
  DEPENDS vam_contract
  COMMENT "Writing the pages' contract (command map, records, event map)"
  VERBATIM)
if(VAM_TESTS_IN_ALL)
  add_custom_target(vam_command_map ALL DEPENDS ${VAM_CONTRACT_STAMP})
else()
  add_custom_target(vam_command_map DEPENDS ${VAM_CONTRACT_STAMP})
endif()

target_sources(vam_main PRIVATE ${VAM_COMMAND_SOURCES})
# The shards compile side by side, each alone, not in the layer's batches.
set_source_files_properties(${VAM_COMMAND_SOURCES} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
