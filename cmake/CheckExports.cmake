# The symbol check of a component shared object: the symbols it defines for others (nm -D
# --defined-only) are exactly its export list.
#
#   cmake -DNM=<nm> -DOBJECT=<shared object> -DEXPORTS="a;b" -P CheckExports.cmake
cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND ${NM} -D --defined-only ${OBJECT}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exports: ${NM} failed on ${OBJECT}: ${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(found)
foreach(line IN LISTS lines)
  # "<address> <type> <name>[@version]"
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^@ ]+)")
    list(APPEND found ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT found)
set(wanted ${EXPORTS})
list(SORT wanted)
if(NOT found STREQUAL wanted)
  message(FATAL_ERROR "exports: ${OBJECT} exports [${found}], its list is [${wanted}]")
endif()
message("exports: ${OBJECT} exports exactly [${found}]")
