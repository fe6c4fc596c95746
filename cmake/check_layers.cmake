# Fails when a file of one layer includes a header from a folder of a later layer.
#   cmake -DLAYER=<name> -DDIRS=<folders> -DALLOWED=<folders> -DKNOWN=<folders> -DSRC=<src dir>
#         -DSTAMP=<file> -P check_layers.cmake
# Folder lists are comma-separated.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" dirs "${DIRS}")
string(REPLACE "," ";" allowed "${ALLOWED}")
string(REPLACE "," ";" known "${KNOWN}")
set(problems "")
foreach(dir ${dirs})
  file(GLOB_RECURSE files ${SRC}/${dir}/*.cpp ${SRC}/${dir}/*.hpp)
  foreach(f ${files})
    file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      string(REGEX REPLACE "/.*" "" folder "${header}")
      if(folder IN_LIST known AND NOT folder IN_LIST allowed)
        file(RELATIVE_PATH rel ${SRC}/.. ${f})
        string(APPEND problems "\n  ${rel} includes \"${header}\"")
      endif()
    endforeach()
  endforeach()
endforeach()
if(problems)
  string(REPLACE ";" ", " allowed_text "${allowed}")
  message(FATAL_ERROR "Layer violation: the ${LAYER} layer may include only headers of ${allowed_text};"
                      "${problems}")
endif()
file(TOUCH ${STAMP})
