# What the example hosts' checks share: flyover's recording of the examples'
# flight, and the comparison of a host's picture with it.
#
# Every example host flies seed 1 for 100 frames, stepping with the inputs
# (2, 3000) after each, and writes the last frame upright as a binary PPM in
# the built-in palette's colours. flyover records the same flight from a
# script of 100 lines "2 3000": its last raw frame, rows in reverse order and
# each index turned into its colour by `flyover palette`'s table, must be the
# picture.

# Records the flight with FLYOVER (extra arguments: e.g. --module PATH) into
# DIR/flyover.raw, and its built-in palette into DIR/palette.gpl.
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
  execute_process(COMMAND "${flyover}" palette OUTPUT_FILE "${dir}/palette.gpl"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "flyover palette failed (${rc}): ${err}")
  endif()
endfunction()

# Two lowercase hex digits of a byte, as file(READ ... HEX) writes them.
function(byte_hex value out)
  math(EXPR hex "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex}" 2 -1 hex)
  string(LENGTH "${hex}" length)
  if(length EQUAL 1)
    set(hex "0${hex}")
  endif()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# Fails unless PPM holds DIR/flyover.raw's last frame, upright, in the
# colours of DIR/palette.gpl.
function(expect_example_picture ppm dir what)
  set(header "P6\n320 200\n255\n")
  string(LENGTH "${header}" header_size)
  file(SIZE "${ppm}" size)
  math(EXPR expected "${header_size} + 192000")
  if(NOT size EQUAL expected)
    message(FATAL_ERROR "${what}: ${ppm} has ${size} bytes, not ${expected}")
  endif()
  file(READ "${ppm}" head LIMIT ${header_size})
  if(NOT head STREQUAL header)
    message(FATAL_ERROR "${what}: ${ppm} does not start with a 320 x 200 PPM header")
  endif()
  file(STRINGS "${dir}/palette.gpl" colours REGEX "^ *[0-9]+ +[0-9]+ +[0-9]+\t")
  set(index 0)
  foreach(colour IN LISTS colours)
    string(REGEX MATCH "^ *([0-9]+) +([0-9]+) +([0-9]+)" ignored "${colour}")
    byte_hex(${CMAKE_MATCH_1} r)
    byte_hex(${CMAKE_MATCH_2} g)
    byte_hex(${CMAKE_MATCH_3} b)
    byte_hex(${index} i)
    set(rgb_${i} "${r}${g}${b}")
    math(EXPR index "${index} + 1")
  endforeach()
  if(NOT index EQUAL 256)
    message(FATAL_ERROR "${what}: ${dir}/palette.gpl has ${index} colours, not 256")
  endif()
  file(READ "${ppm}" picture OFFSET ${header_size} HEX)
  file(READ "${dir}/flyover.raw" last OFFSET 6336000 LIMIT 64000 HEX)
  foreach(row RANGE 199 0 -1)
    math(EXPR start "${row} * 640")
    string(SUBSTRING "${last}" ${start} 640 line)
    string(REGEX MATCHALL ".." indices "${line}")
    set(expected_row "")
    foreach(i IN LISTS indices)
      string(APPEND expected_row "${rgb_${i}}")
    endforeach()
    math(EXPR top "199 - ${row}")
    math(EXPR at "${top} * 1920")
    string(SUBSTRING "${picture}" ${at} 1920 got)
    if(NOT got STREQUAL expected_row)
      message(FATAL_ERROR "${what}: the picture differs from flyover's last frame in the "
        "built-in palette, first in picture row ${top} (counted from the top)")
    endif()
  endforeach()
endfunction()
