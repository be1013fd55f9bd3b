# Flies plugin_flight's scripted flights with the native module and with the
# 32-bit Windows module under wine, and fails unless both print the same
# frame digests and camera states, line for line. Prints "SKIPPED: ..." when
# the Windows build or wine is missing.
#   cmake -DNATIVE_FLIGHT=... -DNATIVE_MODULE=... -DWIN32_FLIGHT=... -DWIN32_MODULE=...
#         -DWINE_RUN=scripts/wine-run.sh -P compare_plugin_flight.cmake
include(${CMAKE_CURRENT_LIST_DIR}/wine_checks.cmake)
skip_unless_built_and_wine("make test-win32 builds it" "${WIN32_FLIGHT}" "${WIN32_MODULE}")

execute_process(COMMAND "${NATIVE_FLIGHT}" "${NATIVE_MODULE}"
  OUTPUT_VARIABLE native RESULT_VARIABLE native_rc)
if(NOT native_rc EQUAL 0)
  message(FATAL_ERROR "native plugin_flight failed (${native_rc})")
endif()
execute_process(COMMAND "${WINE_RUN}" "${WIN32_FLIGHT}" "${WIN32_MODULE}"
  OUTPUT_VARIABLE windows RESULT_VARIABLE windows_rc)
if(NOT windows_rc EQUAL 0)
  message(FATAL_ERROR "plugin_flight.exe under wine failed (${windows_rc})")
endif()
# The Windows C run-time ends text lines with CR LF.
string(REPLACE "\r" "" windows "${windows}")

string(REGEX MATCHALL "[^\n]+" native_lines "${native}")
string(REGEX MATCHALL "[^\n]+" windows_lines "${windows}")
list(LENGTH native_lines native_count)
list(LENGTH windows_lines windows_count)
if(native_count EQUAL 0)
  message(FATAL_ERROR "native plugin_flight printed nothing")
endif()
if(NOT native_count EQUAL windows_count)
  message(FATAL_ERROR "native: ${native_count} lines, Windows: ${windows_count} lines")
endif()
math(EXPR last "${native_count} - 1")
set(differences 0)
foreach(i RANGE ${last})
  list(GET native_lines ${i} n)
  list(GET windows_lines ${i} w)
  if(NOT n STREQUAL w)
    math(EXPR differences "${differences} + 1")
    if(differences LESS_EQUAL 5)
      message("differs:\n  native:  ${n}\n  windows: ${w}")
    endif()
  endif()
endforeach()
if(differences GREATER 0)
  message(FATAL_ERROR "${differences} of ${native_count} lines differ between the native and the Windows module")
endif()
message(STATUS "${native_count} lines (frames and camera states) agree")
