# `make package`: three Debian packages, as Debian splits a library and its
# users, made by CPack from the install rules' components:
#   libterrainview1     the module, named after its SONAME
#   libterrainview-dev  what host authors build with; needs that very module
#   flyover             the program and its parts; needs that very module too
# CPack components rather than a debian/ folder: the install rules above are
# then the one list of what goes where, for `cmake --install` and for the
# packages alike, and the packages come from the build the tests ran on,
# without a second build under debhelper. What debhelper would add is added
# here: each package's copyright and changelog.gz, the compressed manual
# page, shlibs and an ldconfig trigger for the library, dependencies read
# off the binaries (dpkg-shlibdeps, from dpkg-dev), files stripped and owned
# by root. `lintian` finds nothing to report (tests/package/).

# The copyright file, in Debian's machine-readable format, made from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE TV_LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" TV_COPYRIGHT_LINE "${TV_LICENSE}")
set(TV_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
string(FIND "${TV_LICENSE}" "Permission is hereby granted" TV_LICENSE_START)
string(SUBSTRING "${TV_LICENSE}" ${TV_LICENSE_START} -1 TV_LICENSE_TERMS)
string(STRIP "${TV_LICENSE_TERMS}" TV_LICENSE_TERMS)
# Continuation lines start with a space, and an empty one is " .".
string(REPLACE "\n\n" "\n.\n" TV_LICENSE_TERMS "${TV_LICENSE_TERMS}")
string(REPLACE "\n" "\n " TV_LICENSE_TERMS "${TV_LICENSE_TERMS}")
set(TV_DEBIAN_DIR ${CMAKE_BINARY_DIR}/debian)
file(WRITE ${TV_DEBIAN_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${PROJECT_NAME}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${TV_COPYRIGHT_HOLDER}\n"
  "License: Expat\n"
  " ${TV_LICENSE_TERMS}\n")

set(TV_PACKAGE_MAINTAINER "terrainview maintainers <maintainers@terrainview.invalid>")
# The Debian changelog, one entry for this version dated by the last commit;
# remade at every build (it is cheap), so that a new commit dates it anew.
add_custom_target(terrainview_debian_changelog ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUT_DIR=${TV_DEBIAN_DIR}
          -DPACKAGE=${PROJECT_NAME} -DVERSION=${PROJECT_VERSION}
          "-DMAINTAINER=${TV_PACKAGE_MAINTAINER}"
          -P ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
  BYPRODUCTS ${TV_DEBIAN_DIR}/changelog.gz ${TV_DEBIAN_DIR}/source_date_epoch
  COMMENT "Writing the Debian changelog" VERBATIM)

foreach(component lib dev flyover)
  string(TOUPPER ${component} upper)
  install(FILES ${TV_DEBIAN_DIR}/copyright ${TV_DEBIAN_DIR}/changelog.gz
    DESTINATION ${TV_${upper}_DOCDIR} COMPONENT ${component})
endforeach()

# The library's ldconfig trigger: dpkg runs ldconfig once after all the
# packages of a run are unpacked, instead of a maintainer script calling it.
# Its shlibs: what dpkg-shlibdeps makes a program that links the library
# depend on (hosts load it at run time instead, but a program may link it).
file(WRITE ${TV_DEBIAN_DIR}/lib/triggers "activate-noawait ldconfig\n")
file(WRITE ${TV_DEBIAN_DIR}/lib/shlibs
  "libterrainview ${PROJECT_VERSION_MAJOR} ${TV_LIB_PACKAGE} (>= ${PROJECT_VERSION})\n")

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL lib dev flyover)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${PROJECT_NAME})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
set(TV_EXACT_MODULE "${TV_LIB_PACKAGE} (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_LIB_PACKAGE_NAME ${TV_LIB_PACKAGE})
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIB_DESCRIPTION "fly-over module of a random fractal landscape
terrainview is a plug-in module that paints a fly-over of a random fractal
landscape, bit-exact on every platform. Hosts such as flyover load it at
run time.")
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${TV_DEBIAN_DIR}/lib/triggers ${TV_DEBIAN_DIR}/lib/shlibs)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${TV_DEV_PACKAGE})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "fly-over module of a random fractal landscape (development files)
The public headers of the terrainview module, a pkg-config file, a CMake
package and example hosts, for writing programs that load the module.")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${TV_EXACT_MODULE}")

# flyover knows the module it was built with, so it needs that same version.
set(CPACK_DEBIAN_FLYOVER_PACKAGE_NAME ${TV_FLYOVER_PACKAGE})
set(CPACK_DEBIAN_FLYOVER_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FLYOVER_DESCRIPTION "fly over a random fractal landscape
flyover loads the terrainview module, shows its fly-over in a window, steers
it, and records and replays flights as GIF, PNG, raw frames or video.")
set(CPACK_DEBIAN_FLYOVER_PACKAGE_DEPENDS "${TV_EXACT_MODULE}")

# CPack (3.25) writes postinst and postrm scripts that call ldconfig for any
# library under /usr/lib, and has no switch against them; the trigger above
# does their work (flyover's parts, in a folder of its own, need none), so a
# package that gets them is made again without them.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_drop_ldconfig_scripts.cmake)
set(CPACK_TV_SOURCE_DATE_EPOCH_FILE ${TV_DEBIAN_DIR}/source_date_epoch)
include(CPack)
