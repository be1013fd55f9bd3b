# Fails if the shared library takes sine or cosine from the C library: the
# module computes its own, correctly rounded, so that frames do not depend on
# the platform's maths library.
execute_process(COMMAND nm -D --undefined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^ *[A-Za-z] +" "" name "${line}")
  string(REGEX REPLACE "@.*" "" name "${name}")
  if(name MATCHES "^_*(sin|cos|sincos)[fl]?(_finite)?$")
    message(FATAL_ERROR "the module imports ${name} from the C library")
  endif()
endforeach()
message(STATUS "no sine or cosine imported")
