# Flies one flight script with the platform ABI host and the Windows DLL under
# wine, and with the native flyover, once per seed, and fails unless the raw
# frames agree byte for byte (the host itself fails on any boundary check),
# or unless the host imports anything but kernel32.
# Prints "SKIPPED: ..." when the host, the DLL or wine is missing.
#   cmake -DHOST=.../platform_abi_host.exe -DMODULE=build-win32/bin/terrainview.dll
#         -DNATIVE_FLYOVER=build/bin/flyover -DWINE_RUN=scripts/wine-run.sh
#         -DSCRIPT=tests/flights/keys.txt -DSEEDS=1,2 -DFRAMES=240 -DWORK_DIR=...
#         -P compare_flights.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../wine_checks.cmake)
skip_unless_built_and_wine("make test-win32 builds it; the host needs clang, lld and llvm" "${HOST}" "${MODULE}")

# No run-time library: the host imports from kernel32 and nothing else.
include(${CMAKE_CURRENT_LIST_DIR}/../win32_pe.cmake)
win32_pe_dump("${HOST}" dump)
win32_pe_system_imports("${dump}" "${HOST}" dlls)
if(NOT dlls STREQUAL "kernel32.dll")
  message(FATAL_ERROR "${HOST} imports ${dlls}; expected kernel32.dll alone")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
configure_file("${SCRIPT}" "${WORK_DIR}/flight.txt" COPYONLY)
string(REPLACE "," ";" seeds "${SEEDS}")
math(EXPR expected_size "${FRAMES} * 64000")


get_filename_component(flight "${SCRIPT}" NAME)
foreach(seed IN LISTS seeds)
  execute_process(COMMAND "${NATIVE_FLYOVER}" record --seed ${seed} --frames ${FRAMES}
                          --script flight.txt --raw native.raw
    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE native_rc ERROR_VARIABLE native_err)
  if(NOT native_rc EQUAL 0)
    message(FATAL_ERROR "${flight}, seed ${seed}: native flyover failed (${native_rc}): ${native_err}")
  endif()
  execute_process(COMMAND "${WINE_RUN}" "${HOST}" "${MODULE}" flight.txt ${FRAMES} ${seed} host.raw
    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE host_rc ERROR_VARIABLE host_err)
  if(NOT host_rc EQUAL 0)
    message(FATAL_ERROR "${flight}, seed ${seed}: platform_abi_host.exe under wine failed (${host_rc}): ${host_err}")
  endif()
  file(SIZE "${WORK_DIR}/host.raw" size)
  if(NOT size EQUAL expected_size)
    message(FATAL_ERROR "${flight}, seed ${seed}: host.raw holds ${size} bytes, not ${FRAMES} frames")
  endif()
  file(SHA256 "${WORK_DIR}/native.raw" native_hash)
  file(SHA256 "${WORK_DIR}/host.raw" host_hash)
  if(NOT native_hash STREQUAL host_hash)
    first_different_frame("${WORK_DIR}/native.raw" "${WORK_DIR}/host.raw" ${FRAMES} frame)
    message(FATAL_ERROR "${flight}, seed ${seed}: the raw frames differ, first in frame ${frame} (from 0); "
      "the files are in ${WORK_DIR}")
  endif()
  message(STATUS "${flight}, seed ${seed}: ${FRAMES} frames agree")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
