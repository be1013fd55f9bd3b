# flyover's icon, drawn once: data/icons/flyover.svg is its only source, and
# every other form of it is made from that file here, by rsvg-convert (Debian
# package librsvg2-bin):
#   icons/hicolor/SIZExSIZE/apps/flyover.png   the desktop's sizes (TV_ICON_SIZES)
#   icons/flyover.ico                          the Windows program's icon
#   icons/favicon.ico, icons/favicon.png       a web page's icon (16, 32, 48; 32)
# all under the build folder (TV_ICON_DIR), by the target flyover_icons.
# rsvg-convert writes no time into a PNG, and cmake/write_ico.sh packs the
# PNGs as they are, so the files are the same bytes in every build.
include_guard(GLOBAL)

# In the cache, so that the install rules (cmake/desktop.cmake) see them too.
set(TV_ICON_SOURCE ${PROJECT_SOURCE_DIR}/data/icons/flyover.svg CACHE INTERNAL "")
set(TV_ICON_SIZES 16 22 24 32 48 64 128 256 CACHE INTERNAL "")
set(TV_ICON_DIR ${CMAKE_BINARY_DIR}/icons CACHE INTERNAL "")
# Windows shows 16 to 48 in lists and the taskbar, 256 in large views.
set(TV_ICON_WINDOWS_SIZES 16 24 32 48 64 256 CACHE INTERNAL "")
set(TV_ICON_FAVICON_SIZES 16 32 48 CACHE INTERNAL "")

find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found: it draws flyover's icons "
    "(Debian package librsvg2-bin; scripts/setup.sh installs it)")
endif()

set(tv_icon_outputs "")
foreach(size IN LISTS TV_ICON_SIZES)
  set(png ${TV_ICON_DIR}/hicolor/${size}x${size}/apps/flyover.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TV_ICON_DIR}/hicolor/${size}x${size}/apps
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --format=png --output=${png}
            ${TV_ICON_SOURCE}
    DEPENDS ${TV_ICON_SOURCE}
    COMMENT "Drawing the ${size}x${size} icon" VERBATIM)
  list(APPEND tv_icon_outputs ${png})
endforeach()

# An icon file from some of those sizes.
function(tv_icon_file out)
  set(pngs "")
  foreach(size IN LISTS ARGN)
    list(APPEND pngs ${TV_ICON_DIR}/hicolor/${size}x${size}/apps/flyover.png)
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/write_ico.sh ${out} ${pngs}
    DEPENDS ${pngs} ${PROJECT_SOURCE_DIR}/cmake/write_ico.sh
    COMMENT "Writing ${out}" VERBATIM)
endfunction()

tv_icon_file(${TV_ICON_DIR}/flyover.ico ${TV_ICON_WINDOWS_SIZES})
tv_icon_file(${TV_ICON_DIR}/favicon.ico ${TV_ICON_FAVICON_SIZES})
add_custom_command(OUTPUT ${TV_ICON_DIR}/favicon.png
  COMMAND ${CMAKE_COMMAND} -E copy ${TV_ICON_DIR}/hicolor/32x32/apps/flyover.png
          ${TV_ICON_DIR}/favicon.png
  DEPENDS ${TV_ICON_DIR}/hicolor/32x32/apps/flyover.png VERBATIM)
list(APPEND tv_icon_outputs ${TV_ICON_DIR}/flyover.ico ${TV_ICON_DIR}/favicon.ico
  ${TV_ICON_DIR}/favicon.png)
add_custom_target(flyover_icons ALL DEPENDS ${tv_icon_outputs})
