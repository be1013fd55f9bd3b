# Fails unless flyover's dynamic symbol table defines the two host hooks and
# nothing else of flyover's own: what else it holds must be the C and C++
# libraries' (copy-relocated data such as stdout, and library templates that
# the linker exports because libstdc++ defines them too). -rdynamic would
# export all of flyover.
#   cmake -DFLYOVER=bin/flyover -P check_flyover_exports.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND nm -D --defined-only "${FLYOVER}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${FLYOVER}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(exported "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
  list(APPEND exported "${name}")
endforeach()
foreach(hook TerrainViewHostTime TerrainViewHostKeyHeld)
  if(NOT hook IN_LIST exported)
    message(FATAL_ERROR "flyover does not export ${hook}; it exports: ${exported}")
  endif()
endforeach()
set(unexpected "")
foreach(name IN LISTS exported)
  if(NOT name MATCHES "^TerrainViewHost(Time|KeyHeld)$" AND NOT name MATCHES "@"
     AND NOT name MATCHES "^_ZN?K?St")
    list(APPEND unexpected "${name}")
  endif()
endforeach()
if(unexpected)
  list(JOIN unexpected "\n  " unexpected)
  message(FATAL_ERROR "flyover exports more than the two hooks:\n  ${unexpected}")
endif()
list(LENGTH exported count)
message(STATUS "flyover exports ${count} symbols: the two hooks, the rest the C and C++ libraries'")
