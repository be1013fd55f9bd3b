# flyover, as installed, still knows the module it was built with: packages
# and `cmake --install --strip` strip the module, and only the module built
# with flyover lets `--state` read the camera. Runs ROOT/usr/bin/flyover
# (which finds the module from its own folder) and checks that it writes the
# state file; the scratch folder is ROOT's sibling, module-identity.
#   cmake -DROOT=<folder holding usr/, e.g. the unpacked packages> -P check_module_identity.cmake
if(NOT ROOT OR NOT EXISTS "${ROOT}/usr/bin/flyover")
  message(FATAL_ERROR "give -DROOT=<folder holding usr/bin/flyover>; '${ROOT}' holds none")
endif()
get_filename_component(root "${ROOT}" ABSOLUTE)
get_filename_component(work "${root}" DIRECTORY)
set(work "${work}/module-identity")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")

execute_process(COMMAND "${root}/usr/bin/flyover" record --frames 3 --state st.txt --seed 1
  WORKING_DIRECTORY "${work}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS "${work}/st.txt")
  message(FATAL_ERROR "${root}/usr/bin/flyover record --state: failed (${rc}):\n${out}${err}")
endif()
file(READ "${work}/st.txt" state)
if(NOT state MATCHES "^posX [^\n]+\nposY [^\n]+\nheading ")
  message(FATAL_ERROR "${work}/st.txt holds no flight state:\n${state}")
endif()
file(GLOB modules "${root}/usr/lib*/libterrainview.so.*.*" "${root}/usr/lib/*/libterrainview.so.*.*")
message(STATUS "${root}/usr/bin/flyover writes --state with its module ${modules}")
file(REMOVE_RECURSE "${work}")
