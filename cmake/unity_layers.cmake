# The layers' sources compile in batches of 16 files (a unity build), like the test program's:
# each batch reads the shared headers once and emits their inline and template code once, which
# roughly halves the processor time of a cold build (batches of 16 took a sixth less than batches
# of 8, at under 1.5 GB for the largest compile). VAM_UNITY_LAYERS=OFF compiles each file alone.
# Included from cmake/layers.cmake; vam_layer() calls vam_unity_layer().
#
# A batch is one translation unit, and which files share one moves whenever a file is added, so
# the file-local names of a layer's files must never meet:
# - a file's log target is named after its path below the layer's folder
#   (database/config_scheduler/changes.cpp: kConfigSchedulerChangesLog), never kModule;
# - no two files of one namespace define a file-local helper, constant or record of the same
#   name, and none takes the name of a public one of its namespace or an enclosing one: an
#   overload from another file of the batch can be chosen without a word;
# - no using-directive at namespace scope (it reaches every file after it in the batch), and a
#   file's own macro is #undef'd at its end.
# Sources with compile definitions of their own (release_addresses.cpp) stay out by CMake's rule.
# Every other source is in the batches; a file whose names cannot be made its own goes on the list
# below (paths under src/) and is compiled alone, at the cost of the shared headers once more.
set(VAM_UNITY_KEPT_OUT)

# vam_unity_layer(<target> <source>...)
function(vam_unity_layer target)
  if(NOT VAM_UNITY_LAYERS)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  foreach(src ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${src})
    if(rel IN_LIST VAM_UNITY_KEPT_OUT)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
