# The layers' sources compile in batches (a unity build), like the test program's: each batch reads
# the shared headers once and emits their inline and template code once, which roughly halves the
# processor time of a cold build. VAM_UNITY_LAYERS=OFF compiles each file alone.
# Included from cmake/layers.cmake; vam_layer() calls vam_unity_layer().
#
# Batches are sized by what their files cost to compile, not by their number: a batch of sixteen
# files that each start a few coroutines took minutes where sixteen record lists took seconds, and
# the longest batch is where the other cores wait at the end of a build. cmake/source_costs.txt
# holds each source's measured seconds (scripts/build-cost --sources writes it); a layer's files,
# in path order so that neighbours share their headers and templates, are cut into batches of
# about VAM_UNITY_BATCH_COST seconds. A file the list does not know yet counts as a middling one.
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
# runtime/asio_library.cpp holds the libraries' own sources, which define their source macros.
set(VAM_UNITY_KEPT_OUT runtime/asio_library.cpp)

# A batch of this many seconds of its files' own cost takes up to about 22 s of one core in a cold
# default build on four processors, under a tenth of its span; smaller batches share less and cost
# more in all (at 40, the build took about 7 % more processor time and 9 % more wall time), larger
# ones (60) left a batch of 25 s, over a tenth of the build.
set(VAM_UNITY_BATCH_COST 55 CACHE STRING "Seconds of compile cost per batch of a layer's sources (cmake/source_costs.txt)")

# The measured costs, in tenths of a second: VAM_COST_<path under src/>.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/source_costs.txt vam_cost_lines REGEX "^[0-9]+\\.[0-9] ")
set(vam_cost_sum 0)
set(vam_cost_count 0)
foreach(line ${vam_cost_lines})
  string(REGEX MATCH "^([0-9]+)\\.([0-9]) (.+)$" _ "${line}")
  math(EXPR tenths "${CMAKE_MATCH_1} * 10 + ${CMAKE_MATCH_2}")
  set(VAM_COST_${CMAKE_MATCH_3} ${tenths})
  math(EXPR vam_cost_sum "${vam_cost_sum} + ${tenths}")
  math(EXPR vam_cost_count "${vam_cost_count} + 1")
endforeach()
if(vam_cost_count GREATER 0)
  math(EXPR VAM_COST_UNKNOWN "${vam_cost_sum} / ${vam_cost_count}")
else()
  set(VAM_COST_UNKNOWN 10)
endif()

# vam_unity_layer(<target> <source>...)
function(vam_unity_layer target)
  if(NOT VAM_UNITY_LAYERS)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # The files that go into batches, with their costs.
  set(batched "")
  set(costs "")
  set(total 0)
  foreach(src ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${src})
    if(rel IN_LIST VAM_UNITY_KEPT_OUT)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    else()
      set(cost ${VAM_COST_UNKNOWN})
      if(DEFINED VAM_COST_${rel})
        set(cost ${VAM_COST_${rel}})
      endif()
      list(APPEND batched ${src})
      list(APPEND costs ${cost})
      math(EXPR total "${total} + ${cost}")
    endif()
  endforeach()
  # As many batches as the budget asks for, cut where the running cost crosses an equal share, so
  # that the batches come out alike rather than full ones and a small remainder.
  math(EXPR budget "${VAM_UNITY_BATCH_COST} * 10")
  math(EXPR count "(${total} + ${budget} - 1) / ${budget}")
  if(count LESS 1)
    set(count 1)
  endif()
  set(before 0)
  list(LENGTH batched n)
  if(n EQUAL 0)
    return()
  endif()
  math(EXPR last "${n} - 1")
  foreach(i RANGE ${last})
    list(GET batched ${i} src)
    list(GET costs ${i} cost)
    # The batch of the file's middle.
    math(EXPR batch "(2 * ${before} + ${cost}) * ${count} / (2 * ${total} + 1)")
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${batch})
    math(EXPR before "${before} + ${cost}")
  endforeach()
endfunction()
