# Runs one example host (under RUNNER, e.g. wine, when given) on MODULE and
# compares its picture with the native flyover's recording of the same flight.
# With EXPECT_REFUSAL, instead checks that the host, built without exporting
# its hooks, refuses to fly: exit 1, one line saying so, and no picture.
# Prints "SKIPPED: ..." when the host or the module is not built.
#   cmake -DHOST=build/bin/minimal_host -DMODULE=build/bin/libterrainview.so.1
#         -DFLYOVER=build/bin/flyover -DWORK_DIR=... [-DRUNNER=scripts/wine-run.sh]
#         -P check_example_host.cmake
include(${CMAKE_CURRENT_LIST_DIR}/example_frames.cmake)
foreach(file IN ITEMS "${HOST}" "${MODULE}")
  if(NOT EXISTS "${file}")
    message("SKIPPED: ${file} is not built")
    return()
  endif()
endforeach()
if(RUNNER)
  find_program(WINE wine)
  if(NOT WINE)
    message("SKIPPED: wine is not installed (Debian packages wine and wine32:i386)")
    return()
  endif()
endif()
get_filename_component(name "${HOST}" NAME)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND ${RUNNER} "${HOST}" "${MODULE}" picture.ppm
  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(EXPECT_REFUSAL)
  if(NOT rc EQUAL 1 OR NOT err MATCHES "hooks are not exported" OR EXISTS "${WORK_DIR}/picture.ppm")
    message(FATAL_ERROR "${name} without exported hooks: exit ${rc}, stderr '${err}'")
  endif()
  return()
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${name} failed (${rc}): ${err}")
endif()
record_example_flight("${FLYOVER}" "${WORK_DIR}")
expect_example_picture("${WORK_DIR}/picture.ppm" "${WORK_DIR}" "${name}")
