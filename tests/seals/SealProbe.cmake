# One seal between the layers, checked against one consumer target: run as a
# test (cmake -P) after the build.
#
# For each language the consumer compiles, its own compile command is taken
# from the build's compile_commands.json, so the probe sees exactly its include
# folders, definitions and options. With that command a one-line source that
# includes a header of a sealed folder must fail to compile because the file
# is not found, under every spelling of the header's path (its name, then
# with each folder above it in turn, up to the source root); and the same
# command must compile the consumer's CONTROL include, so that a command
# broken for another reason cannot pass. Whether a spelling reaches a header
# depends only on which folder above it is an include folder, the same for
# every header of the folder, so one header stands for its folder.
#
#   -DBUILD_DIR=    the build tree (compile_commands.json)
#   -DSOURCE_ROOT=  the source tree
#   -DCONSUMER=     the target whose sources' command is used
#   -DFOLDERS=      sealed folders below SOURCE_ROOT, separated by commas
#   -DCONTROL=      an include the consumer may use
#   -DWORK_DIR=     a folder of the probe's own
cmake_minimum_required(VERSION 3.25)

foreach(var BUILD_DIR SOURCE_ROOT CONSUMER FOLDERS CONTROL WORK_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "SealProbe.cmake: -D${var}= is missing")
  endif()
endforeach()
string(REPLACE "," ";" folders "${FOLDERS}")

function(regex_quote var text)
  string(REGEX REPLACE "([][+.*?^$()|\\])" "\\\\\\1" quoted "${text}")
  set(${var} "${quoted}" PARENT_SCOPE)
endfunction()

# A header of each folder, which must be there: a folder moved or emptied
# would otherwise leave a probe that passes on a file that does not exist.
set(sealed "")
foreach(folder ${folders})
  file(GLOB headers RELATIVE "${SOURCE_ROOT}" "${SOURCE_ROOT}/${folder}/*.h")
  if(NOT headers)
    message(FATAL_ERROR "No header in the sealed folder ${folder} of ${SOURCE_ROOT}")
  endif()
  list(SORT headers)
  list(GET headers 0 header)
  list(APPEND sealed "${header}")
endforeach()

# The consumer's compile commands: compile_commands.json holds one object a
# source, one key a line; each object's command line names the target's object
# folder.
set(db "${BUILD_DIR}/compile_commands.json")
if(NOT EXISTS "${db}")
  message(FATAL_ERROR "No ${db}: the build exports its compile commands (CMAKE_EXPORT_COMPILE_COMMANDS)")
endif()
regex_quote(consumer_re "${CONSUMER}")
file(STRINGS "${db}" command_lines REGEX "^ *\"command\": .* -o [^ ]*CMakeFiles/${consumer_re}\\.dir/")
if(NOT command_lines)
  message(FATAL_ERROR "No compile command of target ${CONSUMER} in ${db}")
endif()

# The first command of each source language (by the source's extension).
set(extensions "")
foreach(line IN LISTS command_lines)
  string(REGEX REPLACE ",$" "" line "${line}")
  string(JSON command GET "{${line}}" command)
  separate_arguments(args UNIX_COMMAND "${command}")
  list(FIND args "-c" at)
  if(at LESS 0)
    message(FATAL_ERROR "No -c in the command: ${command}")
  endif()
  math(EXPR source_at "${at} + 1")
  list(GET args ${source_at} source)
  get_filename_component(ext "${source}" LAST_EXT)
  if(NOT ext IN_LIST extensions)
    list(APPEND extensions "${ext}")
    set(command_${ext} "${args}")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Compiles a source that includes `spelling` with the consumer's command for
# extension `ext`, checking its syntax only; sets rc, out and probe_file (the
# source) in the caller.
function(probe_compile ext spelling)
  string(MAKE_C_IDENTIFIER "${spelling}" stem)
  set(probe "${WORK_DIR}/${stem}${ext}")
  file(WRITE "${probe}" "#include \"${spelling}\"\n")
  set(args ${command_${ext}})
  set(out_args "")
  set(skip_next FALSE)
  set(replace_next FALSE)
  foreach(arg IN LISTS args)
    if(skip_next)
      set(skip_next FALSE)
    elseif(replace_next)
      list(APPEND out_args "${probe}")
      set(replace_next FALSE)
    elseif(arg STREQUAL "-o")
      set(skip_next TRUE)
    elseif(arg STREQUAL "-c")
      list(APPEND out_args "-fsyntax-only")
      set(replace_next TRUE)
    else()
      list(APPEND out_args "${arg}")
    endif()
  endforeach()
  execute_process(COMMAND ${out_args} WORKING_DIRECTORY "${BUILD_DIR}" RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  set(rc "${result}" PARENT_SCOPE)
  set(out "${output}" PARENT_SCOPE)
  set(probe_file "${probe}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(ext IN LISTS extensions)
  probe_compile("${ext}" "${CONTROL}")
  if(NOT rc EQUAL 0)
    string(APPEND failures "\n[${ext}] the control \"${CONTROL}\" does not compile:\n${out}")
    continue()
  endif()
  foreach(header IN LISTS sealed)
    # Every spelling that a folder on some include path could complete:
    # the name alone, then one more folder at a time.
    string(REPLACE "/" ";" parts "${header}")
    set(spelling "")
    list(REVERSE parts)
    foreach(part IN LISTS parts)
      if(spelling STREQUAL "")
        set(spelling "${part}")
      else()
        set(spelling "${part}/${spelling}")
      endif()
      probe_compile("${ext}" "${spelling}")
      # The probe's own line fails, for that file, as g++ or clang++ says it.
      regex_quote(spelling_re "${spelling}")
      regex_quote(probe_re "${probe_file}")
      set(missing_re "${probe_re}:1:[0-9]+: fatal error: (${spelling_re}: No such file or directory|'${spelling_re}' file not found)")
      if(rc EQUAL 0)
        string(APPEND failures "\n[${ext}] \"${spelling}\" reaches ${header}")
      elseif(NOT out MATCHES "${missing_re}")
        string(APPEND failures "\n[${ext}] \"${spelling}\" fails for another reason than a missing file:\n${out}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Seal broken for ${CONSUMER}:${failures}")
endif()
message(STATUS "${CONSUMER} (${extensions}): ${sealed} not reached; \"${CONTROL}\" compiles")
