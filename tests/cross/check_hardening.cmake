# Fails unless hardening-check (Debian package devscripts) finds each binary
# built as a position-independent executable (executables), with read-only
# relocations and immediate binding, and, where STACK_PROTECTED lists it,
# with the stack protector. Fortify and control-flow marks are not asked
# for (and stack-clash protection hardening-check reports as unknown): the
# binaries are built with them, but hardening-check cannot always see them,
# for the reasons in docs/hardening.md, which also says why the examples are
# not in STACK_PROTECTED.
# With COMPILE_COMMANDS (a compile_commands.json) and FLAGS, also fails
# unless every compile command in it carries each of FLAGS.
#   cmake "-DSTACK_PROTECTED=a;b" "-DOTHERS=c;d" [-DCOMPILE_COMMANDS=... "-DFLAGS=..."]
#         -P check_hardening.cmake
cmake_minimum_required(VERSION 3.25)
if(COMPILE_COMMANDS)
  file(STRINGS "${COMPILE_COMMANDS}" commands REGEX "\"command\": ")
  list(LENGTH commands count)
  if(count EQUAL 0)
    message(FATAL_ERROR "no compile commands in ${COMPILE_COMMANDS}")
  endif()
  foreach(command IN LISTS commands)
    foreach(flag IN LISTS FLAGS)
      string(FIND "${command}" " ${flag} " at)
      if(at EQUAL -1)
        message(FATAL_ERROR "a compile command lacks ${flag}:\n${command}")
      endif()
    endforeach()
  endforeach()
  message(STATUS "${count} compile commands carry ${FLAGS}")
endif()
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
