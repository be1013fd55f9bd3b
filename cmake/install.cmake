# What `cmake --install` puts where, and the Debian package that CPack makes
# of it. Paths follow GNUInstallDirs, and the tree is relocatable: flyover finds
# the module from its own folder, terrainview.pc names its prefix through
# ${pcfiledir} and the CMake package through its own folder, so an installed
# tree may be moved anywhere (or unpacked from the .deb into any folder).
#
# The module is a plug-in: hosts load it at run time by path, and link
# nothing of it. So the pkg-config file and the CMake package give hosts the
# public headers, what makes their executable export the hooks (-rdynamic),
# the dl library, and the installed module's path (pkg-config's `module`
# variable, CMake's terrainview_MODULE).
include(CMakePackageConfigHelpers)

install(TARGETS terrainview
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/terrainview DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET flyover)
  install(TARGETS flyover RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# flyover's parts (loader/program_part.h: the window, the video writer), in a
# folder of flyover's own, where it looks when they are not beside it.
foreach(part flyover_window flyover_video)
  if(TARGET ${part})
    install(TARGETS ${part} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/flyover)
  endif()
endforeach()

# The man page and the bash completion, where the host's build makes them.
if(TARGET flyover_man)
  install(FILES ${CMAKE_BINARY_DIR}/man/flyover.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(TARGET flyover_completion)
  install(FILES ${CMAKE_BINARY_DIR}/completion/flyover
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

# The built-in palette as a .gpl file, written by the flyover just built (so
# it cannot differ from the one in the code); not where flyover cannot run.
if(TARGET flyover AND NOT CMAKE_CROSSCOMPILING)
  set(TV_PALETTE_FILE ${CMAKE_BINARY_DIR}/palettes/terrainview.gpl)
  add_custom_command(OUTPUT ${TV_PALETTE_FILE}
    COMMAND ${CMAKE_COMMAND} -DFLYOVER=$<TARGET_FILE:flyover> -DOUT=${TV_PALETTE_FILE}
            -P ${PROJECT_SOURCE_DIR}/cmake/write_palette.cmake
    DEPENDS flyover ${PROJECT_SOURCE_DIR}/cmake/write_palette.cmake
    COMMENT "Writing the built-in palette as terrainview.gpl" VERBATIM)
  add_custom_target(terrainview_palettes ALL DEPENDS ${TV_PALETTE_FILE})
  install(FILES ${TV_PALETTE_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/terrainview/palettes)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

if(WIN32)
  return()
endif()

# pkg-config: every path from ${pcfiledir}, the folder the .pc file is in.
set(TV_MODULE_FILE ${CMAKE_SHARED_LIBRARY_PREFIX}terrainview${CMAKE_SHARED_LIBRARY_SUFFIX}.${PROJECT_VERSION_MAJOR})
file(RELATIVE_PATH TV_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
file(RELATIVE_PATH TV_PREFIX_TO_LIBDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH TV_PREFIX_TO_INCLUDEDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
string(REGEX REPLACE "/$" "" TV_PC_TO_PREFIX "${TV_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/terrainview.pc.in ${CMAKE_BINARY_DIR}/terrainview.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/terrainview.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The CMake package: terrainview::terrainview and terrainview_MODULE.
set(TV_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/terrainview)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/terrainviewConfig.cmake.in
  ${CMAKE_BINARY_DIR}/terrainviewConfig.cmake
  INSTALL_DESTINATION ${TV_CMAKE_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/terrainviewConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/terrainviewConfig.cmake
  ${CMAKE_BINARY_DIR}/terrainviewConfigVersion.cmake DESTINATION ${TV_CMAKE_PACKAGE_DIR})

# `make package`: build/terrainview_VERSION_ARCH.deb, installed under /usr, its
# dependencies read off the shared libraries its programs link
# (dpkg-shlibdeps, from dpkg-dev).
include(cmake/desktop.cmake OPTIONAL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME terrainview)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "fly over a random fractal landscape: the terrainview module and the flyover host")
set(CPACK_PACKAGE_DESCRIPTION
  "terrainview is a plug-in module that paints a fly-over of a random fractal\nlandscape, bit-exact on every platform; flyover loads it, shows it in a\nwindow, steers it and records flights. Includes the public headers, a\npkg-config file and a CMake package for writing hosts.")
set(CPACK_PACKAGE_CONTACT "terrainview maintainers <maintainers@terrainview.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
