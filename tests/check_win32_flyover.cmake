# Checks the Windows build of the flyover host, and fails unless
#   MODE=tables    its export table holds the two host hooks by name
#                  (TerrainViewHostTime, TerrainViewHostKeyHeld: the module
#                  looks for them there) and its import table names only
#                  Windows system DLLs (no compiler run-time DLL);
#   MODE=bench     "flyover.exe bench" under wine prints its figures;
#   MODE=refusals  under wine, what this build cannot do fails with one line
#                  and creates no file: --gif, --png, --video and demo (no image
#                  writers; exit 2) and the window (exit 1); help works.
# Prints "SKIPPED: ..." when mingw-w64, wine or the Windows build is missing.
#   cmake -DMODE=... -DEXE=build-win32/bin/flyover.exe -DWINE_RUN=scripts/wine-run.sh
#         -DWORK_DIR=... -P check_win32_flyover.cmake
cmake_policy(SET CMP0057 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/win32_pe.cmake)
if(NOT EXISTS "${EXE}")
  message("SKIPPED: ${EXE} is not built (make test-win32 builds it)")
  return()
endif()

if(MODE STREQUAL "tables")
  win32_pe_dump("${EXE}" dump)
  win32_pe_exported_names("${dump}" names)
  foreach(hook TerrainViewHostTime TerrainViewHostKeyHeld)
    if(NOT hook IN_LIST names)
      message(FATAL_ERROR "${EXE} does not export ${hook} (exports: '${names}')")
    endif()
  endforeach()
  win32_pe_system_imports("${dump}" "${EXE}" dlls)
  message(STATUS "exports ${names}; imports only system DLLs: ${dlls}")
  return()
endif()

find_program(WINE wine)
if(NOT WINE)
  message("SKIPPED: wine is not installed (Debian packages wine and wine32:i386)")
  return()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Runs flyover.exe with ARGN in WORK_DIR; the Windows C run-time ends text
# lines with CR LF, which go.
function(run_flyover out_rc out_stdout out_stderr)
  execute_process(COMMAND "${WINE_RUN}" "${EXE}" ${ARGN} WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  string(REPLACE "\r" "" stdout "${stdout}")
  string(REPLACE "\r" "" stderr "${stderr}")
  set(${out_rc} "${rc}" PARENT_SCOPE)
  set(${out_stdout} "${stdout}" PARENT_SCOPE)
  set(${out_stderr} "${stderr}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "bench")
  run_flyover(rc out err bench --frames 50 --seed 1)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "flyover.exe bench failed (${rc}): ${err}")
  endif()
  # The figures, not their values: no timing is asserted.
  foreach(pattern
      "flyover bench: 50 frames of the demo flight, seed 1\n"
      "  Render         median +[0-9]+\\.[0-9]+ ms per frame\n"
      "  Render \\+ Step  median +[0-9]+\\.[0-9]+ ms per frame\n"
      "  frames per second: [0-9]+ ")
    if(NOT out MATCHES "${pattern}")
      message(FATAL_ERROR "flyover.exe bench printed no line like '${pattern}':\n${out}")
    endif()
  endforeach()
  message(STATUS "flyover.exe bench:\n${out}")
elseif(MODE STREQUAL "refusals")
  # what | exit code | a part of the one line on stderr | arguments
  set(cases
    "--gif|2|record: --gif is not available in this build of flyover|record --frames 3 --gif o.gif"
    "--png|2|record: --png is not available in this build of flyover|record --raw o.raw --png o.png"
    "--video|2|record: --video is not available in this build of flyover|record --raw o.raw --video o.mp4"
    "demo|2|demo: not available in this build of flyover|demo"
    "the window|1|the interactive window is not available in this build|--seed 5")
  foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 what)
    list(GET fields 1 want_rc)
    list(GET fields 2 want_error)
    list(GET fields 3 args)
    separate_arguments(args UNIX_COMMAND "${args}")
    run_flyover(rc out err ${args})
    string(REGEX MATCHALL "\n" newlines "${err}")
    list(LENGTH newlines line_count)
    if(NOT rc EQUAL want_rc OR NOT line_count EQUAL 1 OR NOT err MATCHES "^flyover"
       OR NOT out STREQUAL "")
      message(FATAL_ERROR "${what}: exit ${rc} (want ${want_rc}), stdout '${out}', stderr '${err}'")
    endif()
    string(FIND "${err}" "${want_error}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${what}: stderr '${err}' does not say '${want_error}'")
    endif()
    file(GLOB left RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
    if(left)
      message(FATAL_ERROR "${what}: left files behind: ${left}")
    endif()
    string(STRIP "${err}" err)
    message(STATUS "${what}: ${err}")
  endforeach()
  run_flyover(rc out err help)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "flyover record \\[--seed N\\]" OR NOT out MATCHES "--state FILE"
     OR NOT out MATCHES "Not available in this build: the window, demo, --gif and --png")
    message(FATAL_ERROR "flyover.exe help: exit ${rc}, stdout:\n${out}")
  endif()
else()
  message(FATAL_ERROR "MODE must be tables, bench or refusals")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
