# Reads the 32-bit Windows module with objdump and fails unless
#   MODE=exports  its export table names GetClass and nothing else, by name,
#                 undecorated (C linkage, the C calling convention);
#   MODE=imports  its import table names only Windows system DLLs (no compiler
#                 run-time DLL), and the platform layer's system calls come
#                 from them: GetAsyncKeyState from USER32, GetProcAddress from
#                 KERNEL32.
# Prints "SKIPPED: ..." (a skip, not a pass) when mingw-w64 or the DLL is
# missing.
#   cmake -DMODE=exports|imports -DDLL=path/terrainview.dll -P check_win32_dll.cmake
include(${CMAKE_CURRENT_LIST_DIR}/win32_pe.cmake)
if(NOT EXISTS "${DLL}")
  message("SKIPPED: ${DLL} is not built (make test-win32 builds it)")
  return()
endif()
win32_pe_dump("${DLL}" dump)

if(MODE STREQUAL "exports")
  if(NOT dump MATCHES "Export Address Table[ \t]+([0-9a-fA-F]+)")
    message(FATAL_ERROR "${DLL} has no export table")
  endif()
  set(count ${CMAKE_MATCH_1})
  win32_pe_exported_names("${dump}" names)
  if(NOT count STREQUAL "00000001" OR NOT names STREQUAL "GetClass")
    message(FATAL_ERROR "exports: ${count} address(es), names '${names}'; expected exactly one, GetClass")
  endif()
  message(STATUS "only GetClass is exported")
elseif(MODE STREQUAL "imports")
  win32_pe_system_imports("${dump}" "${DLL}" dlls)
  # Which DLL each function comes from: the listing names the DLL, then its
  # functions one per line.
  foreach(pair "user32.dll:GetAsyncKeyState" "kernel32.dll:GetProcAddress")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 want_dll)
    list(GET pair 1 want_function)
    set(current "")
    set(found_in "")
    string(REGEX MATCHALL "[^\n]+" all_lines "${dump}")
    foreach(line IN LISTS all_lines)
      if(line MATCHES "DLL Name: ([^ \t]+)")
        string(TOLOWER "${CMAKE_MATCH_1}" current)
      elseif(line MATCHES "^[ \t]+[0-9a-fA-F]+[ \t]+[0-9]+[ \t]+${want_function}$")
        set(found_in "${current}")
      endif()
    endforeach()
    if(NOT found_in STREQUAL want_dll)
      message(FATAL_ERROR "${want_function} is not imported from ${want_dll} (found in '${found_in}')")
    endif()
  endforeach()
  message(STATUS "imports only system DLLs: ${dlls}")
else()
  message(FATAL_ERROR "MODE must be exports or imports")
endif()
