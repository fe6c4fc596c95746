# The layers of src/ as static libraries with their allowed direction. Included from the top-level
# CMakeLists.txt; vam_layer() is called bottom first.

include(${CMAKE_CURRENT_LIST_DIR}/unity_layers.cmake)

set_property(GLOBAL PROPERTY VAM_LAYER_FOLDERS "")
set_property(GLOBAL PROPERTY VAM_LAYER_TARGETS "")

# The outside libraries' headers that every precompiled header holds.
set(VAM_PCH_LIBRARY_HEADERS
  <utility> <string> <vector> <optional> <memory> <functional>
  "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/src/runtime/asio.hpp>"
  <nlohmann/json.hpp> <spdlog/spdlog.h>)
set_property(GLOBAL PROPERTY VAM_PCH_OWN_HEADERS "")

# vam_layer(<name> DIRS <folder>... [BELOW <layer>] [EXCLUDE <regex>] [LIBS <library>...]
#           [PCH <header>...])
# Makes the static library vam_<name> from the sources under src/<folder>/, linked on the layer
# below it and the outside libraries it uses. Its build first checks that no file of the layer
# includes a header of a folder that belongs to a later layer.
# PCH names headers (paths under src/, of this layer or those below it) that most files of this
# layer and the layers above it include: from this layer up, the precompiled header holds them
# beside the libraries' headers, so that each batch does not read them and instantiate their
# templates again. A file still includes what it uses: a build configured with
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON shows a missing include.
function(vam_layer name)
  cmake_parse_arguments(L "" "BELOW;EXCLUDE" "DIRS;LIBS;PCH" ${ARGN})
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
  set(pch_group plain)
  if(name IN_LIST VAM_FUZZED_LAYERS)
    target_compile_options(vam_${name} PRIVATE ${VAM_FUZZ_COVERAGE})
    if(VAM_FUZZ_COVERAGE)
      set(pch_group fuzzed)
    endif()
  endif()
  # One precompiled header for the targets compiled with the same flags, made by the first layer
  # of each kind and again by each layer that adds headers to it; the layers after it and the
  # targets outside the layers (vam_reuse_pch) reuse the latest one.
  foreach(header ${L_PCH})
    string(REGEX MATCH "^[^/]+" folder ${header})
    if(NOT folder IN_LIST allowed)
      message(FATAL_ERROR "The ${name} layer's precompiled header may hold only headers of ${allowed}, not ${header}")
    endif()
  endforeach()
  get_property(own_headers GLOBAL PROPERTY VAM_PCH_OWN_HEADERS)
  list(APPEND own_headers ${L_PCH})
  set_property(GLOBAL PROPERTY VAM_PCH_OWN_HEADERS "${own_headers}")
  get_property(pch_from GLOBAL PROPERTY VAM_PCH_${pch_group})
  if(pch_from AND NOT L_PCH)
    target_precompile_headers(vam_${name} REUSE_FROM ${pch_from})
  else()
    set(own_paths "")
    foreach(header ${own_headers})
      list(APPEND own_paths "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/src/${header}>")
    endforeach()
    target_precompile_headers(vam_${name} PRIVATE ${VAM_PCH_LIBRARY_HEADERS} ${own_paths})
    set_property(GLOBAL PROPERTY VAM_PCH_${pch_group} vam_${name})
  endif()
endfunction()

# vam_reuse_pch(<target>...): the targets outside the layers (the program, the tests, the
# benchmarks) take the latest precompiled header of the layers without coverage hooks.
function(vam_reuse_pch)
  get_property(pch_from GLOBAL PROPERTY VAM_PCH_plain)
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
