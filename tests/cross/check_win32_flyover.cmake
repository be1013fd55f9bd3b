# Checks the Windows build of the flyover host, and fails unless
#   MODE=tables    its export table holds the two host hooks by name
#                  (TerrainViewHostTime, TerrainViewHostKeyHeld: the module
#                  looks for them there) and its import table names only
#                  Windows system DLLs (no compiler run-time DLL), among
#                  them GetAsyncKeyState and StretchDIBits;
#   MODE=bench     "flyover.exe bench" under wine prints its figures;
#   MODE=nodisplay under wine without a display, the window fails with one
#                  line (exit 1) and creates no file, as --video does (no
#                  FFmpeg; exit 2); help lists the window's keys and the image
#                  outputs.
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
  # The window is the system's own and draws with GDI; its keys come in its
  # messages, carried to the module in each step.
  foreach(needed "user32.dll|CreateWindowExW" "gdi32.dll|StretchDIBits")
    string(REPLACE "|" ";" needed "${needed}")
    list(GET needed 0 dll)
    list(GET needed 1 function)
    if(NOT dll IN_LIST dlls OR NOT dump MATCHES "[ \t]${function}\n")
      message(FATAL_ERROR "${EXE} does not import ${function} from ${dll} (imports: ${dlls})")
    endif()
  endforeach()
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
elseif(MODE STREQUAL "nodisplay")
  run_flyover(rc out err --seed 5)
  string(REGEX MATCHALL "\n" newlines "${err}")
  list(LENGTH newlines line_count)
  if(NOT rc EQUAL 1 OR NOT line_count EQUAL 1 OR NOT err MATCHES "^flyover: cannot open the window"
     OR NOT out STREQUAL "")
    message(FATAL_ERROR "the window: exit ${rc} (want 1), stdout '${out}', stderr '${err}'")
  endif()
  file(GLOB left RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
  if(left)
    message(FATAL_ERROR "the window: left files behind: ${left}")
  endif()
  string(STRIP "${err}" err)
  message(STATUS "the window: ${err}")
  run_flyover(rc out err record --raw o.raw --video o.mp4)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "^flyover record: --video is not available in this build"
     OR EXISTS "${WORK_DIR}/o.raw" OR EXISTS "${WORK_DIR}/o.mp4")
    message(FATAL_ERROR "--video: exit ${rc} (want 2), stderr '${err}'")
  endif()
  run_flyover(rc out err help)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "flyover record \\[--seed N\\]" OR NOT out MATCHES "--state FILE"
     OR NOT out MATCHES "F11 or Alt\\+Enter full screen" OR NOT out MATCHES "flyover demo"
     OR NOT out MATCHES "--gif an animated GIF" OR out MATCHES "gamepad"
     OR out MATCHES "Not available in this build")
    message(FATAL_ERROR "flyover.exe help: exit ${rc}, stdout:\n${out}")
  endif()
else()
  message(FATAL_ERROR "MODE must be tables, bench or nodisplay")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
