# What the example hosts' checks share: flyover's recording of the examples'
# flight, and the comparison of a host's picture with it.
#
# Every example host flies seed 1 for 100 frames, stepping with the inputs
# (2, 3000) after each, and writes the last frame upright as a binary PGM of
# palette indices. flyover records the same flight from a script of 100 lines
# "2 3000": its last raw frame, rows in reverse order, must be the picture.

# Records the flight with FLYOVER (extra arguments: e.g. --module PATH) into
# DIR/flyover.raw.
function(record_example_flight flyover dir)
  set(script "")
  foreach(i RANGE 1 100)
    string(APPEND script "2 3000\n")
  endforeach()
  file(WRITE "${dir}/example.flight" "${script}")
  execute_process(COMMAND "${flyover}" record --seed 1 --frames 100 --script example.flight
                          --raw flyover.raw ${ARGN}
    WORKING_DIRECTORY "${dir}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "flyover record failed (${rc}): ${err}")
  endif()
endfunction()

# Fails unless PGM holds DIR/flyover.raw's last frame, upright.
function(expect_example_picture pgm dir what)
  set(header "P5\n320 200\n255\n")
  string(LENGTH "${header}" header_size)
  file(SIZE "${pgm}" size)
  math(EXPR expected "${header_size} + 64000")
  if(NOT size EQUAL expected)
    message(FATAL_ERROR "${what}: ${pgm} has ${size} bytes, not ${expected}")
  endif()
  file(READ "${pgm}" head LIMIT ${header_size})
  if(NOT head STREQUAL header)
    message(FATAL_ERROR "${what}: ${pgm} does not start with a 320 x 200 PGM header")
  endif()
  file(READ "${pgm}" picture OFFSET ${header_size} HEX)
  file(READ "${dir}/flyover.raw" last OFFSET 6336000 LIMIT 64000 HEX)
  set(upright "")
  foreach(row RANGE 199 0 -1)
    math(EXPR start "${row} * 640")
    string(SUBSTRING "${last}" ${start} 640 line)
    string(APPEND upright "${line}")
  endforeach()
  if(NOT picture STREQUAL upright)
    foreach(row RANGE 0 199)
      math(EXPR start "${row} * 640")
      string(SUBSTRING "${picture}" ${start} 640 a)
      string(SUBSTRING "${upright}" ${start} 640 b)
      if(NOT a STREQUAL b)
        message(FATAL_ERROR "${what}: the picture differs from flyover's last frame, "
          "first in picture row ${row} (counted from the top)")
      endif()
    endforeach()
  endif()
endfunction()
