# Run as a test (cmake -P): fails when a source of the project includes a
# file by a path that climbs (a "..") or starts at the root. The compiler
# resolves such a spelling from the including file's own folder, or from
# nowhere in particular, past every include path, so no seal between the
# layers would hold against it.
#
#   -DSOURCE_ROOT=  the source tree
#   -DFOLDERS=      the folders below it to read, separated by commas
cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE_ROOT FOLDERS)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "IncludeSpellings.cmake: -D${var}= is missing")
  endif()
endforeach()
string(REPLACE "," ";" folders "${FOLDERS}")

set(patterns "")
foreach(folder ${folders})
  if(NOT IS_DIRECTORY "${SOURCE_ROOT}/${folder}")
    message(FATAL_ERROR "No folder ${folder} in ${SOURCE_ROOT}")
  endif()
  foreach(ext h hpp c cc cpp m mm inc)
    list(APPEND patterns "${SOURCE_ROOT}/${folder}/*.${ext}")
  endforeach()
endforeach()
file(GLOB_RECURSE sources RELATIVE "${SOURCE_ROOT}" ${patterns})
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "No sources in ${FOLDERS}")
endif()

set(escapes "")
foreach(source ${sources})
  file(STRINGS "${SOURCE_ROOT}/${source}" lines
       REGEX "^[ \t]*#[ \t]*(include|import)[ \t]*[<\"](/|([^\">]*/)?\\.\\.[/\">])")
  foreach(line ${lines})
    string(APPEND escapes "\n${source}: ${line}")
  endforeach()
endforeach()
if(escapes)
  message(FATAL_ERROR "Includes by a path that climbs or starts at the root:${escapes}")
endif()
message(STATUS "${count} sources include by paths below their include folders")
