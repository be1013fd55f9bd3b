# The public headers as hosts meet them: in C++17 and every later standard,
# with the warnings as errors (-Wall -Wextra -Wpedantic -Werror, as
# everywhere), each alone and included twice, and all of them together in one
# order and in the reverse one. A header that compiles alone has all it needs,
# so what another order can break is a clash with a header included before
# it: the two orders put every header before every other once. The headers a
# C host includes compile as C11 and C17 too.
file(GLOB tv_public_headers RELATIVE ${PROJECT_SOURCE_DIR}/include CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/include/terrainview/*.h)
list(SORT tv_public_headers)
set(tv_c_headers terrainview/hook_check.h terrainview/palette.h terrainview/view_c.h)

function(public_header_units language standard)
  if(language STREQUAL "C")
    set(extension c)
    set(headers ${tv_c_headers})
  else()
    set(extension cpp)
    set(headers ${tv_public_headers})
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/public_header_units/${extension}${standard})
  set(units "")
  foreach(header IN LISTS headers)
    string(MAKE_C_IDENTIFIER ${header} unit)
    file(CONFIGURE OUTPUT ${dir}/${unit}.${extension}
      CONTENT "#include \"${header}\"\n#include \"${header}\"\n")
    list(APPEND units ${dir}/${unit}.${extension})
  endforeach()
  set(forward "")
  foreach(header IN LISTS headers)
    string(APPEND forward "#include \"${header}\"\n")
  endforeach()
  set(reversed_headers ${headers})
  list(REVERSE reversed_headers)
  set(backward "")
  foreach(header IN LISTS reversed_headers)
    string(APPEND backward "#include \"${header}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${dir}/all_forward.${extension} CONTENT "${forward}")
  file(CONFIGURE OUTPUT ${dir}/all_backward.${extension} CONTENT "${backward}")
  list(APPEND units ${dir}/all_forward.${extension} ${dir}/all_backward.${extension})

  set(target public_headers_${extension}${standard})
  add_library(${target} OBJECT ${units})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  set_target_properties(${target} PROPERTIES ${language}_STANDARD ${standard}
    ${language}_STANDARD_REQUIRED ON ${language}_EXTENSIONS OFF)
endfunction()

foreach(standard 17 20 23)
  public_header_units(CXX ${standard})
endforeach()
foreach(standard 11 17)
  public_header_units(C ${standard})
endforeach()

# The C struct of the operation table is the C++ class's layout.
add_library(view_c_layout OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/cross/view_c_layout.cpp)
target_link_libraries(view_c_layout PRIVATE terrainview_public)
