# The layers of src/ as static libraries with their allowed direction. Included from the top-level
# CMakeLists.txt; vam_layer() is called bottom first.

include(${CMAKE_CURRENT_LIST_DIR}/unity_layers.cmake)

set_property(GLOBAL PROPERTY VAM_LAYER_FOLDERS "")
set_property(GLOBAL PROPERTY VAM_LAYER_TARGETS "")

# vam_layer(<name> DIRS <folder>... [BELOW <layer>] [EXCLUDE <regex>] [LIBS <library>...])
# Makes the static library vam_<name> from the sources under src/<folder>/, linked on the layer
# below it and the outside libraries it uses. Its build first checks that no file of the layer
# includes a header of a folder that belongs to a later layer.
function(vam_layer name)
  cmake_parse_arguments(L "" "BELOW;EXCLUDE" "DIRS;LIBS" ${ARGN})
  set(sources "")
  set(files "")
  foreach(dir ${L_DIRS})
    file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
    file(GLOB_RECURSE dir_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.hpp)
    list(APPEND sources ${dir_sources})
    list(APPEND files ${dir_sources} ${dir_headers})
  endforeach()
  if(L_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${L_EXCLUDE}")
  endif()

  get_property(allowed GLOBAL PROPERTY VAM_LAYER_FOLDERS)
  list(APPEND allowed ${L_DIRS})
  set_property(GLOBAL PROPERTY VAM_LAYER_FOLDERS "${allowed}")
  get_property(targets GLOBAL PROPERTY VAM_LAYER_TARGETS)
  set_property(GLOBAL PROPERTY VAM_LAYER_TARGETS ${targets} vam_${name})

  # Every folder of src/ that holds code belongs to some layer; the check needs to know them all.
  file(GLOB src_entries LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/*)
  set(known "")
  foreach(entry ${src_entries})
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${entry})
      list(APPEND known ${entry})
    endif()
  endforeach()

  string(REPLACE ";" "," allowed_arg "${allowed}")
  string(REPLACE ";" "," known_arg "${known}")
  string(REPLACE ";" "," dirs_arg "${L_DIRS}")
  set(stamp ${CMAKE_BINARY_DIR}/layer_checks/${name}.ok)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${name} -DDIRS=${dirs_arg} -DALLOWED=${allowed_arg}
            -DKNOWN=${known_arg} -DSRC=${CMAKE_SOURCE_DIR}/src -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking the includes of the ${name} layer"
    VERBATIM)
  add_custom_target(vam_${name}_layer_check DEPENDS ${stamp})

  add_library(vam_${name} STATIC ${sources})
  vam_unity_layer(vam_${name} ${sources})
  add_dependencies(vam_${name} vam_${name}_layer_check)
  target_link_libraries(vam_${name} PUBLIC vam_options ${L_LIBS})
  if(L_BELOW)
    target_link_libraries(vam_${name} PUBLIC vam_${L_BELOW})
  endif()
  # The layers the fuzz targets link carry libFuzzer's coverage hooks (VAM_FUZZ_COVERAGE, empty
  # unless fuzzing); the layers above them do not, nor the tests and the program built on them:
  # the hooks made a third of their compile time and nothing reads them there.
  if(name IN_LIST VAM_FUZZED_LAYERS)
    target_compile_options(vam_${name} PRIVATE ${VAM_FUZZ_COVERAGE})
    set(pch_group fuzzed)
  else()
    set(pch_group plain)
  endif()
  # One precompiled header for every target compiled with the same flags, made by the first
  # layer of each kind; vam_pch_target() names it for the targets outside the layers.
  get_property(pch_from GLOBAL PROPERTY VAM_PCH_${pch_group})
  if(NOT VAM_FUZZ_COVERAGE AND pch_group STREQUAL "plain")
    get_property(pch_from GLOBAL PROPERTY VAM_PCH_fuzzed)
  endif()
  if(pch_from)
    target_precompile_headers(vam_${name} REUSE_FROM ${pch_from})
  else()
    target_precompile_headers(vam_${name} PRIVATE
      <utility> <string> <vector> <optional> <memory> <functional>
      "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/src/runtime/asio.hpp>"
      <nlohmann/json.hpp> <spdlog/spdlog.h>)
    set_property(GLOBAL PROPERTY VAM_PCH_${pch_group} vam_${name})
  endif()
endfunction()

# vam_reuse_pch(<target>...): the targets outside the layers (the program, the tests, the
# benchmarks) take the precompiled header of the layers without coverage hooks.
function(vam_reuse_pch)
  get_property(pch_from GLOBAL PROPERTY VAM_PCH_plain)
  if(NOT pch_from)
    get_property(pch_from GLOBAL PROPERTY VAM_PCH_fuzzed)
  endif()
  foreach(target ${ARGN})
    target_precompile_headers(${target} REUSE_FROM ${pch_from})
  endforeach()
endfunction()

# vam_link_whole(<interface target> <library>...): whoever links the target gets the libraries and
# everything below them, and every object of every layer library, also those nothing refers to.
function(vam_link_whole target)
  target_link_libraries(${target} INTERFACE ${ARGN})
  get_property(layers GLOBAL PROPERTY VAM_LAYER_TARGETS)
  set(files "")
  foreach(lib ${ARGN} ${layers})
    list(APPEND files "$<TARGET_FILE:${lib}>")
  endforeach()
  list(REMOVE_DUPLICATES files)
  target_link_options(${target} INTERFACE "LINKER:--whole-archive" ${files} "LINKER:--no-whole-archive")
endfunction()
