# Fails unless hardening-check (Debian package devscripts) finds each binary
# built as a position-independent executable (executables), with read-only
# relocations and immediate binding, and, where STACK_PROTECTED lists it,
# with the stack protector. Fortify and control-flow marks are not asked
# for (and stack-clash protection hardening-check reports as unknown): the
# binaries are built with them, but hardening-check cannot always see them,
# for the reasons in docs/hardening.md, which also says why the examples are
# not in STACK_PROTECTED.
#   cmake "-DSTACK_PROTECTED=a;b" "-DOTHERS=c;d" -P check_hardening.cmake
cmake_minimum_required(VERSION 3.25)
find_program(HARDENING_CHECK hardening-check)
if(NOT HARDENING_CHECK)
  message("SKIPPED: hardening-check is not installed (Debian package devscripts)")
  return()
endif()
foreach(binary IN LISTS STACK_PROTECTED OTHERS)
  set(skip --nofortify --nocfprotection)
  if(NOT binary IN_LIST STACK_PROTECTED)
    list(APPEND skip --nostackprotector)
  endif()
  execute_process(COMMAND ${HARDENING_CHECK} ${skip} "${binary}" RESULT_VARIABLE rc
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "hardening-check fails ${binary}:\n${out}${err}")
  endif()
  foreach(line "Position Independent Executable: (yes|no, regular shared library)"
      "Read-only relocations: yes" "Immediate binding: yes")
    if(NOT out MATCHES "${line}")
      message(FATAL_ERROR "hardening-check does not say '${line}' of ${binary}:\n${out}")
    endif()
  endforeach()
  if(binary IN_LIST STACK_PROTECTED AND NOT out MATCHES "Stack protected: yes")
    message(FATAL_ERROR "${binary} has no stack protector:\n${out}")
  endif()
  get_filename_component(name "${binary}" NAME)
  message(STATUS "${name}: hardened")
endforeach()
