# The include rule of the layers (docs/architecture.md), checked on every
# build: each source and header under SOURCE_DIR (the tree's src/) may include
# the headers of the layers its row below names, and the system's own headers
# only where its row says so. Fails, naming each file, line and include, on an
# include across a forbidden edge.
#   cmake -DSOURCE_DIR=src [-DSTAMP=FILE] -P cmake/check_layers.cmake
# STAMP is touched when the tree keeps the rule (the build's record that the
# check ran on these sources).

# The layers, one row each: a name, the paths under src/ that make it (a
# folder ends in /; the longest path that matches a file decides its layer),
# the layers whose headers it may include, and whether it may include system
# headers ("system") or the C++ standard library's alone ("standard": a header
# named without a '.' or a '/', such as <string_view>).
set(kelvoma_layers
  "common    | common/                                          | common                                   | standard"
  "platform  | platform/                                        | common platform                          | standard"
  "posix     | platform/posix/                                  | common platform posix                    | system"
  "windows   | platform/windows/                                | common platform windows windows_parse    | system"
  # cmd.exe's reading of a line and Windows path names: pure functions, built
  # and tested on every system.
  "windows_parse | platform/windows/cmd_copy_line. platform/windows/path_names. | common platform windows_parse | standard"
  "runtime   | runtime/                                         | common platform runtime                  | standard"
  "picker    | picker/                                          | common platform runtime picker           | standard"
  "command   | command/                                         | common command                           | system"
  # The program's start picks the backend of the system built for.
  "main      | main.cc                                          | common platform posix windows runtime picker | standard"
)

# The exceptions, each with its reason: a file (a path under src/), a layer it
# may include beyond its own row's, or "<header>", a system header it may
# include.
set(kelvoma_layer_exceptions
  # So that --check finds a copy's names as kelvoma-command does; the
  # previewer keeps kelvoma-command's cache of the directories it has read.
  "platform/posix/copy_preview.cc | command"
  "platform/posix/copy_preview.h  | command"
  # The search of the list channel on the processor's vector instructions.
  "picker/chunk_scan_sse2.cc | <emmintrin.h>"
  "picker/chunk_scan_avx2.cc | <immintrin.h>"
)

cmake_minimum_required(VERSION 3.22)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=src [-DSTAMP=FILE] -P check_layers.cmake")
endif()
get_filename_component(root "${SOURCE_DIR}" ABSOLUTE)

# Splits a row of a table at its '|' into the list `out`, each field trimmed.
function(kelvoma_fields row out)
  string(REPLACE "|" ";" fields "${row}")
  set(trimmed "")
  foreach(field IN LISTS fields)
    string(STRIP "${field}" field)
    list(APPEND trimmed "${field}")
  endforeach()
  set(${out} "${trimmed}" PARENT_SCOPE)
endfunction()

set(layer_names "")
foreach(row IN LISTS kelvoma_layers)
  kelvoma_fields("${row}" fields)
  list(GET fields 0 name)
  list(GET fields 1 paths)
  list(GET fields 2 allowed)
  list(GET fields 3 headers)
  list(APPEND layer_names ${name})
  string(REGEX REPLACE " +" ";" layer_paths_${name} "${paths}")
  string(REGEX REPLACE " +" ";" layer_allowed_${name} "${allowed}")
  set(layer_headers_${name} "${headers}")
endforeach()

# The layer of `path` (relative to src/), or "" when no row holds it.
function(kelvoma_layer_of path out)
  set(best "")
  set(best_length 0)
  foreach(name IN LISTS layer_names)
    foreach(prefix IN LISTS layer_paths_${name})
      string(LENGTH "${prefix}" length)
      string(SUBSTRING "${path}" 0 ${length} start)
      if(start STREQUAL prefix AND length GREATER best_length)
        set(best ${name})
        set(best_length ${length})
      endif()
    endforeach()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${root}" "${root}/*.cc" "${root}/*.h")
list(SORT sources)
set(faults "")
foreach(source IN LISTS sources)
  kelvoma_layer_of("${source}" layer)
  if(layer STREQUAL "")
    list(APPEND faults "${source}: in no layer of the include rule")
    continue()
  endif()
  set(may_include ${layer_allowed_${layer}})
  set(may_include_headers "")
  foreach(row IN LISTS kelvoma_layer_exceptions)
    kelvoma_fields("${row}" fields)
    list(GET fields 0 file)
    list(GET fields 1 what)
    if(file STREQUAL source)
      if(what MATCHES "^<")
        list(APPEND may_include_headers "${what}")
      else()
        list(APPEND may_include "${what}")
      endif()
    endif()
  endforeach()

  get_filename_component(directory "${root}/${source}" DIRECTORY)
  file(STRINGS "${root}/${source}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    # A header of src/ is found from src/ whichever way it is named, so <...>
    # names one as "..." does; "..." is looked for beside the including file
    # first, as the compiler looks.
    set(found "")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
      set(header "${CMAKE_MATCH_1}")
      set(shown "<${header}>")
      if(EXISTS "${root}/${header}" AND NOT IS_DIRECTORY "${root}/${header}")
        get_filename_component(found "${root}/${header}" ABSOLUTE)
      elseif(layer_headers_${layer} STREQUAL "system" OR header MATCHES "^[A-Za-z0-9_]+$"
             OR "<${header}>" IN_LIST may_include_headers)
        continue()
      else()
        list(APPEND faults "${source}: <${header}>: layer ${layer} includes no system header")
        continue()
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
      set(header "${CMAKE_MATCH_1}")
      set(shown "\"${header}\"")
      if(EXISTS "${directory}/${header}")
        get_filename_component(found "${directory}/${header}" ABSOLUTE)
      else()
        get_filename_component(found "${root}/${header}" ABSOLUTE)
      endif()
    else()
      list(APPEND faults "${source}: ${line}: an include the rule cannot place")
      continue()
    endif()
    file(RELATIVE_PATH relative "${root}" "${found}")
    set(target "")
    if(NOT relative MATCHES "^\\.\\./" AND EXISTS "${found}")
      kelvoma_layer_of("${relative}" target)
    endif()
    if(target STREQUAL "")
      list(APPEND faults "${source}: ${shown}: not a header of src/")
    elseif(NOT target IN_LIST may_include)
      list(APPEND faults "${source}: ${shown}: layer ${layer} may not include layer ${target}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults count)
  string(REPLACE ";" "\n  " listed "${faults}")
  message(FATAL_ERROR
          "${count} include(s) break the include rule of the layers (docs/architecture.md):\n"
          "  ${listed}\n"
          "An exception goes in the table of cmake/check_layers.cmake, with its reason.")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
