# Holds every subsystem to the building order: a source (tests aside) includes headers of its own
# folder and of subsystems built before it that its CMakeLists.txt names after DEPS, and a
# subsystem declares no dependency built after it.
#
#   cmake -DROOT=<source tree> -DLAYERS=<layer list> -P check_layers.cmake
#
# The layer list has one line per subsystem in building order: its folder, its library and the
# libraries it declares (the build writes it from the playhost_subsystem calls). Every fault is
# printed with the file that makes it; any fault fails the run.
cmake_minimum_required(VERSION 3.20)

if(NOT ROOT OR NOT LAYERS)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -DLAYERS=<layer list> -P check_layers.cmake")
endif()

file(STRINGS "${LAYERS}" layer_lines)
set(folders)
set(rank 0)
foreach(line IN LISTS layer_lines)
  separate_arguments(fields UNIX_COMMAND "${line}")
  list(POP_FRONT fields folder library)
  list(APPEND folders ${folder})
  set(rank_${folder} ${rank})
  set(library_${folder} ${library})
  set(folder_of_${library} ${folder})
  # A dependency named through a generator expression counts as named.
  list(TRANSFORM fields REPLACE "^\\$<TARGET_NAME_IF_EXISTS:(.*)>$" "\\1")
  set(deps_${folder} ${fields})
  math(EXPR rank "${rank} + 1")
endforeach()
list(LENGTH folders folder_count)
if(folder_count LESS 2)
  message(FATAL_ERROR "layers: the layer list ${LAYERS} names ${folder_count} subsystem(s)")
endif()

# The subsystem folder a path lies in (the longest folder that is a prefix), or "".
function(owning_folder path out)
  set(best "")
  string(LENGTH "${best}" best_length)
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    string(LENGTH "${path}" path_length)
    if(head STREQUAL folder AND path_length GREATER length AND length GREATER best_length)
      string(SUBSTRING "${path}" ${length} 1 slash)
      if(slash STREQUAL "/")
        set(best ${folder})
        set(best_length ${length})
      endif()
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(faults 0)
set(checked 0)
macro(fault text)
  message("layers: ${text}")
  math(EXPR faults "${faults} + 1")
endmacro()

foreach(folder IN LISTS folders)
  # What the subsystem declares: only those built before it.
  foreach(dep IN LISTS deps_${folder})
    if(DEFINED folder_of_${dep} AND NOT rank_${folder_of_${dep}} LESS rank_${folder})
      fault("${folder}/CMakeLists.txt: ${library_${folder}} declares ${dep}, which is built after it")
    endif()
  endforeach()

  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.h"
    "${ROOT}/${folder}/*.inc" "${ROOT}/${folder}/*.def")
  list(FILTER sources EXCLUDE REGEX "(^|/)tests/")
  list(SORT sources)
  foreach(source IN LISTS sources)
    owning_folder("${source}" home)
    if(NOT home STREQUAL folder)
      continue()  # a subsystem nested in this folder checks its own
    endif()
    file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" header "${include}")
      if(header MATCHES "^tests/")
        fault("${source}: includes \"${header}\", a test helper")
        continue()
      endif()
      owning_folder("${header}" other)
      if(other STREQUAL "" OR other STREQUAL folder)
        continue()
      endif()
      math(EXPR checked "${checked} + 1")
      if(NOT rank_${other} LESS rank_${folder})
        fault("${source}: includes \"${header}\" of ${other}, which is built after ${folder}")
      elseif(NOT library_${other} IN_LIST deps_${folder})
        fault("${source}: includes \"${header}\" of ${other}, but ${folder}/CMakeLists.txt does not declare ${library_${other}}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "layers: no source includes another subsystem's header; nothing was checked")
endif()
if(faults GREATER 0)
  message(FATAL_ERROR "layers: ${faults} fault(s) against the building order")
endif()
message("layers: ${checked} includes across ${folder_count} subsystems keep the building order")
