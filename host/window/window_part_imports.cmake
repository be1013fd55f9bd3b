# Writes the list of flyover's own symbols that the window part calls (its
# undefined symbols in namespace flyover), for the executable's
# --export-dynamic-symbol-list: flyover exports those and the two host hooks,
# not all of itself.
#   cmake -DPART=libflyover_window.so -DOUT=window_part_imports.list -P window_part_imports.cmake
execute_process(COMMAND nm -D --undefined-only "${PART}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PART}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^ *[A-Za-z] +" "" name "${line}")
  if(name MATCHES "^_Z[A-Z]*7flyover")
    list(APPEND names "${name}")
  endif()
endforeach()
list(SORT names)
list(JOIN names ";\n  " body)
set(text "{\n  ${body};\n};\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
# Rewritten only when it changes, so that flyover is relinked only then.
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
