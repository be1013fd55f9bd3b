# flyover on a Linux desktop: its menu entry (data/flyover.desktop, which
# opens the window), its icon in the hicolor theme (drawn by cmake/icons.cmake
# from data/icons/flyover.svg, which goes in as the scalable size) and the MIME
# type of its flight scripts, application/x-flyover-flight for *.flight
# (data/mime/flyover.xml), which a second entry, kept out of the menu, opens
# with `flyover play FILE` (data/flyover-play.desktop). Two entries because a
# menu entry starts without a file, and `flyover play` without one is an
# error. All in the flyover package's component.
if(NOT TARGET flyover OR NOT TARGET flyover_icons)
  return()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/data/flyover.desktop ${PROJECT_SOURCE_DIR}/data/flyover-play.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT flyover)
install(FILES ${PROJECT_SOURCE_DIR}/data/mime/flyover.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT flyover)
foreach(size IN LISTS TV_ICON_SIZES)
  install(FILES ${TV_ICON_DIR}/hicolor/${size}x${size}/apps/flyover.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT flyover)
endforeach()
install(FILES ${TV_ICON_SOURCE}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT flyover)

if(BUILD_TESTING)
  foreach(mode entry mime icons)
    if(mode STREQUAL "entry")
      set(test_name DesktopFiles.EntryIsValidAndOpensFlights)
    elseif(mode STREQUAL "mime")
      set(test_name DesktopFiles.MimeDatabaseTakesTheFlightType)
    else()
      set(test_name DesktopFiles.IconsHaveTheirSizes)
    endif()
    add_test(NAME ${test_name}
      COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DDATA=${PROJECT_SOURCE_DIR}/data
              -DICONS=${TV_ICON_DIR} "-DSIZES=${TV_ICON_SIZES}"
              "-DWINDOWS_SIZES=${TV_ICON_WINDOWS_SIZES}" -DFLYOVER=$<TARGET_FILE:flyover>
              -DWORK_DIR=${CMAKE_BINARY_DIR}/tests/desktop_files/${mode}
              -P ${PROJECT_SOURCE_DIR}/tests/host/check_desktop_files.cmake)
    set_tests_properties(${test_name} PROPERTIES LABELS native SKIP_REGULAR_EXPRESSION "SKIPPED:")
  endforeach()
endif()
