# A headless recording of 200 frames under valgrind's memcheck: the extreme
# flight script, every output at once. Fails on any memory error, on a
# definite or indirect leak, and on outputs that are missing or of the wrong
# size. Arguments: VALGRIND, FLYOVER, SCRIPT, OUT (a scratch folder).
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(frames 200)
execute_process(
  COMMAND ${VALGRIND} --quiet --error-exitcode=1 --leak-check=full
          --errors-for-leak-kinds=definite,indirect
          ${FLYOVER} record --seed 3 --frames ${frames} --script ${SCRIPT}
          --gif ${OUT}/flight.gif --png ${OUT}/flight.png --raw ${OUT}/flight.raw
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  INPUT_FILE /dev/null)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "valgrind run failed (${rc}):\n${out}${err}")
endif()
foreach(name flight.gif flight.png flight.raw)
  if(NOT EXISTS ${OUT}/${name})
    message(FATAL_ERROR "no ${name} after the run:\n${err}")
  endif()
endforeach()
file(SIZE ${OUT}/flight.raw raw_size)
math(EXPR expected "${frames} * 64000")
if(NOT raw_size EQUAL expected)
  message(FATAL_ERROR "flight.raw holds ${raw_size} bytes, expected ${expected}")
endif()
file(READ ${OUT}/flight.gif gif_magic LIMIT 6 HEX)
if(NOT gif_magic STREQUAL "474946383961")  # "GIF89a"
  message(FATAL_ERROR "flight.gif does not start as a GIF: ${gif_magic}")
endif()
file(REMOVE_RECURSE ${OUT})
