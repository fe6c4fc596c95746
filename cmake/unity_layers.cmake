# The layers' sources compile in batches of a few files (a unity build), like the test program's:
# each batch reads the shared headers once and emits their inline and template code once, which
# roughly halves the processor time of a cold build. VAM_UNITY_LAYERS=OFF compiles each file alone.
# Included from cmake/layers.cmake; vam_layer() calls vam_unity_layer().
#
# A batch is one translation unit, so the file-local names of its files must not meet. A file
# stays out of the batches, compiled alone, when
# - it defines a file-local log target (`constexpr ... kModule = ...` or `kTarget`, which most
#   files of the upper layers name alike), found by reading the file at configure time; or
# - it is listed below: its other file-local names (helpers, constants, records) repeat another
#   file's of its layer. A file that fails to compile only in the batches (a redefinition, an
#   ambiguous call) goes on this list, or its names get a prefix of its own.
set(VAM_UNITY_KEPT_OUT
  commands/backup_commands/automated_backups.cpp
  commands/backup_commands/backup_cleanup.cpp
  commands/cmdline_commands/server_command.cpp
  commands/run_cmd_commands.cpp
  commands/steamcmd_commands/cache_info.cpp
  commands/steamcmd_commands/install.cpp
  commands/steamcmd_commands/installation_status.cpp
  commands/steamcmd_commands/verify_runner.cpp
  database/crash_detection.cpp
  database/map_entries.cpp
  database/player_profile_backups.cpp
  platform/posix/server_process.cpp
  services/http_client.cpp
  services/log_cleanup_service.cpp)

# vam_unity_layer(<target> <source>...)
function(vam_unity_layer target)
  if(NOT VAM_UNITY_LAYERS)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  foreach(src ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${src})
    if(rel IN_LIST VAM_UNITY_KEPT_OUT)
      set(alone TRUE)
    else()
      file(STRINGS ${src} log_targets REGEX "^(static )?(inline )?constexpr [^=(]*k(Module|Target) *[={]")
      if(log_targets)
        set(alone TRUE)
      else()
        set(alone FALSE)
      endif()
    endif()
    if(alone)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
