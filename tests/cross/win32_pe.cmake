# Reading a Windows program or DLL with mingw-w64's objdump, for the checks
# of the Windows build (check_win32_dll.cmake, check_win32_flyover.cmake).
#   win32_pe_dump(FILE OUT)            objdump -p of FILE into OUT; a missing
#                                      objdump prints "SKIPPED: ..." and
#                                      returns from the calling script
#   win32_pe_exported_names(DUMP OUT)  the names in the export table
#   win32_pe_system_imports(DUMP FILE OUT)
#                                      the imported DLLs, lower case; fails
#                                      unless every one is part of Windows
macro(win32_pe_dump file out)
  find_program(OBJDUMP NAMES i686-w64-mingw32-objdump)
  if(NOT OBJDUMP)
    message("SKIPPED: i686-w64-mingw32-objdump not found (Debian package g++-mingw-w64-i686)")
    return()
  endif()
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE ${out} RESULT_VARIABLE pe_rc)
  if(NOT pe_rc EQUAL 0)
    message(FATAL_ERROR "objdump -p failed on ${file}")
  endif()
endmacro()

function(win32_pe_exported_names dump out)
  # Names follow the [Ordinal/Name Pointer] heading up to the next blank line.
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" table "${dump}")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${table}")
  set(names "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
    list(APPEND names "${name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(win32_pe_system_imports dump file out)
  string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
  set(dlls "")
  set(foreign "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: " "" name "${line}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" lower)
    list(APPEND dlls "${lower}")
    # shell32 (the known folders), msimg32 (the overlay's blending) and
    # advapi32 (the registry's processor name) ship with every Windows as the
    # others do.
    if(NOT lower MATCHES "^(kernel32|user32|gdi32|ole32|shell32|msimg32|advapi32|msvcrt|api-ms-win-[a-z0-9-]+)\\.dll$")
      list(APPEND foreign "${name}")
    endif()
  endforeach()
  if(foreign)
    message(FATAL_ERROR "${file} imports DLLs that are not part of Windows: ${foreign}")
  endif()
  if(NOT dlls)
    message(FATAL_ERROR "${file} has no import table")
  endif()
  set(${out} "${dlls}" PARENT_SCOPE)
endfunction()
