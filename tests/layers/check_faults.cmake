# Runs the layer check on the fixture tree and compares the faults it names with the fixture's
# expected.txt, line for line: a fault it misses or one it invents fails, as does a passing run.
#
#   cmake -DCHECK=<check_layers.cmake> -DFIXTURE=<fixture folder> -P check_faults.cmake
cmake_minimum_required(VERSION 3.20)

execute_process(
  COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} -DLAYERS=${FIXTURE}/layers.txt -P ${CHECK}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the layer check passed a tree that breaks the order:\n${output}")
endif()

string(REPLACE "\n" ";" lines "${output}")
list(FILTER lines INCLUDE REGEX "^layers: [^ ]+(/CMakeLists\\.txt|\\.cpp|\\.h|\\.inc|\\.def): ")
list(SORT lines)
file(STRINGS ${FIXTURE}/expected.txt expected)
list(SORT expected)
if(NOT lines STREQUAL expected)
  list(JOIN lines "\n" named)
  list(JOIN expected "\n" wanted)
  message(FATAL_ERROR "the layer check named\n${named}\ninstead of\n${wanted}\n(whole output:\n${output})")
endif()
list(LENGTH expected count)
message("the layer check names all ${count} faults of the fixture and no other")
