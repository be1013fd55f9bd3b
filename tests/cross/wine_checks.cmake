# What the scripts that run Windows programs under wine share.
#
# skip_unless_built_and_wine(HINT FILE...): prints "SKIPPED: ..." and ends the
# calling script when a FILE is missing (HINT says what builds it) or when
# wine is not installed. A macro, so that its return() ends the caller.
macro(skip_unless_built_and_wine hint)
  foreach(_wine_checks_file IN ITEMS ${ARGN})
    if(NOT EXISTS "${_wine_checks_file}")
      message("SKIPPED: ${_wine_checks_file} is not built (${hint})")
      return()
    endif()
  endforeach()
  find_program(WINE wine)
  if(NOT WINE)
    message("SKIPPED: wine is not installed (Debian packages wine and wine32:i386)")
    return()
  endif()
endmacro()

# first_different_frame(A B FRAMES OUT): OUT is the number (from 0) of the
# first 64000-byte frame in which the raw files A and B differ, or "none".
function(first_different_frame a b frames out)
  math(EXPR last "${frames} - 1")
  foreach(i RANGE ${last})
    math(EXPR offset "${i} * 64000")
    file(READ "${a}" frame_a OFFSET ${offset} LIMIT 64000 HEX)
    file(READ "${b}" frame_b OFFSET ${offset} LIMIT 64000 HEX)
    if(NOT frame_a STREQUAL frame_b)
      set(${out} ${i} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "none" PARENT_SCOPE)
endfunction()
