# `cmake --install --strip` of BUILD_DIR into WORK_DIR/root/usr, whose
# flyover must still write --state (check_module_identity.cmake): stripping
# must not lose what tells flyover its own module.
#   cmake -DBUILD_DIR=build -DWORK_DIR=<scratch> -P check_stripped_install.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
set(ENV{DESTDIR} "")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --strip --prefix "${WORK_DIR}/root/usr"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install --strip failed (${rc}):\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK_DIR}/root
  -P ${CMAKE_CURRENT_LIST_DIR}/check_module_identity.cmake
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "after cmake --install --strip:\n${out}${err}")
endif()
message(STATUS "${out}")
file(REMOVE_RECURSE "${WORK_DIR}")
