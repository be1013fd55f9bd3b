# Records one scripted flight with the native flyover and with flyover.exe
# under wine, once per seed, and fails unless both give the same raw frames,
# byte for byte, and the same state file. Prints "SKIPPED: ..." when the
# Windows build or wine is missing.
#   cmake -DNATIVE_FLYOVER=build/bin/flyover -DWIN32_FLYOVER=build-win32/bin/flyover.exe
#         -DWINE_RUN=scripts/wine-run.sh -DSCRIPT=tests/flights/keys.txt -DSEEDS=1,2
#         -DFRAMES=240 -DWORK_DIR=... -P compare_flyover_flight.cmake
# Both programs run in WORK_DIR with relative file names, which wine maps to
# the same folder; each loads the module beside itself.
include(${CMAKE_CURRENT_LIST_DIR}/wine_checks.cmake)
get_filename_component(win32_bin "${WIN32_FLYOVER}" DIRECTORY)
skip_unless_built_and_wine("make test-win32 builds it" "${WIN32_FLYOVER}" "${win32_bin}/terrainview.dll")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
configure_file("${SCRIPT}" "${WORK_DIR}/flight.txt" COPYONLY)
string(REPLACE "," ";" seeds "${SEEDS}")
math(EXPR expected_size "${FRAMES} * 64000")


get_filename_component(flight "${SCRIPT}" NAME)
foreach(seed IN LISTS seeds)
  set(args record --seed ${seed} --frames ${FRAMES} --script flight.txt)
  execute_process(COMMAND "${NATIVE_FLYOVER}" ${args} --raw native.raw --state native.state
    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE native_rc ERROR_VARIABLE native_err)
  if(NOT native_rc EQUAL 0)
    message(FATAL_ERROR "${flight}, seed ${seed}: native flyover failed (${native_rc}): ${native_err}")
  endif()
  execute_process(COMMAND "${WINE_RUN}" "${WIN32_FLYOVER}" ${args} --raw windows.raw --state windows.state
    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE windows_rc ERROR_VARIABLE windows_err)
  if(NOT windows_rc EQUAL 0)
    message(FATAL_ERROR "${flight}, seed ${seed}: flyover.exe under wine failed (${windows_rc}): ${windows_err}")
  endif()

  foreach(side native windows)
    file(SIZE "${WORK_DIR}/${side}.raw" size)
    if(NOT size EQUAL expected_size)
      message(FATAL_ERROR "${flight}, seed ${seed}: ${side}.raw holds ${size} bytes, not ${FRAMES} frames")
    endif()
    file(READ "${WORK_DIR}/${side}.state" ${side}_state)
  endforeach()
  if(NOT native_state STREQUAL windows_state)
    message(FATAL_ERROR "${flight}, seed ${seed}: the states differ\n"
      "native:\n${native_state}windows:\n${windows_state}")
  endif()
  file(SHA256 "${WORK_DIR}/native.raw" native_hash)
  file(SHA256 "${WORK_DIR}/windows.raw" windows_hash)
  if(NOT native_hash STREQUAL windows_hash)
    first_different_frame("${WORK_DIR}/native.raw" "${WORK_DIR}/windows.raw" ${FRAMES} frame)
    message(FATAL_ERROR "${flight}, seed ${seed}: the raw frames differ, first in frame ${frame} (from 0); "
      "the files are in ${WORK_DIR}")
  endif()
  string(REGEX MATCH "posX [^\n]+\nposY [^\n]+" where "${native_state}")
  string(REPLACE "\n" ", " where "${where}")
  message(STATUS "${flight}, seed ${seed}: ${FRAMES} frames and the state agree (${where})")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
