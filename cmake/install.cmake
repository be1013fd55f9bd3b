# What `cmake --install` puts where, and the Debian packages that CPack makes
# of it. Paths follow GNUInstallDirs, and the tree is relocatable: flyover finds
# the module from its own folder and the CMake package takes every path from
# its own folder, so an installed tree may be moved anywhere (or the packages
# unpacked into any folder); terrainview.pc names the prefix installed into,
# and finds a moved or unpacked tree through pkg-config's sysroot (below).
#
# The module is a plug-in: hosts load it at run time by path, and link
# nothing of it. So the pkg-config file and the CMake package give hosts the
# public headers, what makes their executable export the two hooks
# (--export-dynamic-symbol), the dl library, and the installed module's path
# (pkg-config's `module` variable, CMake's terrainview_MODULE).
#
# Every rule names the component, and so the Debian package, its file goes
# into: `lib` (libterrainview1: the module), `dev` (libterrainview-dev:
# headers, the .so link, pkg-config, the CMake package, the examples),
# `flyover` (the program, its parts, manual page, completion, palette, docs).
include(CMakePackageConfigHelpers)

# Each package's documentation folder, /usr/share/doc/PACKAGE, as Debian has
# it; an install tree holds the three side by side.
set(TV_LIB_PACKAGE libterrainview${PROJECT_VERSION_MAJOR})
set(TV_DEV_PACKAGE libterrainview-dev)
set(TV_FLYOVER_PACKAGE flyover)
foreach(component lib dev flyover)
  string(TOUPPER ${component} upper)
  set(TV_${upper}_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${TV_${upper}_PACKAGE})
endforeach()

install(TARGETS terrainview
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lib
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/terrainview DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT dev)
if(TARGET flyover)
  install(TARGETS flyover RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT flyover)
endif()
# flyover's parts (loader/program_part.h: the window, the video writer), in a
# folder of flyover's own, where it looks when they are not beside it.
foreach(part flyover_window flyover_video)
  if(TARGET ${part})
    install(TARGETS ${part} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/flyover COMPONENT flyover)
  endif()
endforeach()

# The man page, compressed as Debian keeps manual pages (-n: no name or time
# in the header, so the same page gives the same bytes), and the bash
# completion, where the host's build makes them.
if(TARGET flyover_man)
  set(TV_MAN_PAGE_GZ ${CMAKE_BINARY_DIR}/man/flyover.1.gz)
  add_custom_command(OUTPUT ${TV_MAN_PAGE_GZ}
    COMMAND gzip -9 -n -k -f ${CMAKE_BINARY_DIR}/man/flyover.1
    DEPENDS flyover_man ${CMAKE_BINARY_DIR}/man/flyover.1
    COMMENT "Compressing the manual page" VERBATIM)
  add_custom_target(flyover_man_gz ALL DEPENDS ${TV_MAN_PAGE_GZ})
  install(FILES ${TV_MAN_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT flyover)
endif()
if(TARGET flyover_completion)
  install(FILES ${CMAKE_BINARY_DIR}/completion/flyover
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT flyover)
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
  install(FILES ${TV_PALETTE_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/terrainview/palettes
    COMPONENT flyover)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${TV_FLYOVER_DOCDIR} COMPONENT flyover)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${TV_FLYOVER_DOCDIR}/docs COMPONENT flyover)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${TV_DEV_DOCDIR}/examples COMPONENT dev)

if(WIN32)
  return()
endif()

# The desktop entry, the icons and the MIME type of flight files (component
# flyover).
include(${PROJECT_SOURCE_DIR}/cmake/desktop.cmake OPTIONAL)

# pkg-config: the prefix that the install is made into, written when it is
# made (`cmake --install --prefix` and CPack's /usr alike), so that
# `pkg-config --cflags` prints plain paths. An unpacked or staged tree is
# found through pkg-config's sysroot (PKG_CONFIG_SYSROOT_DIR), which prefixes
# every path, variables included; pkgconf's --define-prefix, which takes the
# prefix from the .pc file's folder, suits a lib/pkgconfig layout only, not
# the multiarch lib/TRIPLET/pkgconfig.
set(TV_MODULE_FILE ${CMAKE_SHARED_LIBRARY_PREFIX}terrainview${CMAKE_SHARED_LIBRARY_SUFFIX}.${PROJECT_VERSION_MAJOR})
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(TV_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(TV_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
set(TV_PC_INSTALLED ${CMAKE_BINARY_DIR}/pkgconfig-install/terrainview.pc)
install(CODE "
  set(TV_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(TV_PC_LIBDIR [[${TV_PC_LIBDIR}]])
  set(TV_PC_INCLUDEDIR [[${TV_PC_INCLUDEDIR}]])
  set(TV_MODULE_FILE [[${TV_MODULE_FILE}]])
  set(PROJECT_VERSION [[${PROJECT_VERSION}]])
  set(CMAKE_DL_LIBS [[${CMAKE_DL_LIBS}]])
  configure_file([[${PROJECT_SOURCE_DIR}/cmake/terrainview.pc.in]] [[${TV_PC_INSTALLED}]] @ONLY)
  " COMPONENT dev)
install(FILES ${TV_PC_INSTALLED} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The CMake package: terrainview::terrainview and terrainview_MODULE.
set(TV_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/terrainview)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/terrainviewConfig.cmake.in
  ${CMAKE_BINARY_DIR}/terrainviewConfig.cmake
  INSTALL_DESTINATION ${TV_CMAKE_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/terrainviewConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/terrainviewConfig.cmake
  ${CMAKE_BINARY_DIR}/terrainviewConfigVersion.cmake DESTINATION ${TV_CMAKE_PACKAGE_DIR}
  COMPONENT dev)

include(${PROJECT_SOURCE_DIR}/cmake/debian_packages.cmake)
