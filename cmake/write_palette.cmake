# Writes the built-in palette, as `flyover palette` prints it, to OUT; whole
# or not at all.
#   cmake -DFLYOVER=build/bin/flyover -DOUT=terrainview.gpl -P write_palette.cmake
get_filename_component(folder "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND ${FLYOVER} palette OUTPUT_FILE ${OUT}.tmp RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT}.tmp)
  message(FATAL_ERROR "flyover palette failed: ${result}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
