# Fails unless the shared library's dynamic symbol table defines GetClass and
# nothing else.
execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
  # Version-script nodes appear as absolute symbols; they are not code.
  if(NOT line MATCHES " A ")
    list(APPEND names "${name}")
  endif()
endforeach()
if(NOT names STREQUAL "GetClass")
  message(FATAL_ERROR "exported symbols: '${names}', expected only GetClass")
endif()
message(STATUS "only GetClass is exported")
