# The Debian packages as a packager and a host author meet them: each made
# the Debian way (its name, fields, dependencies, control files, copyright
# and changelog, files owned by root, and nothing for lintian to report),
# then the three unpacked together into one scratch root, WORK_DIR/root
# (dpkg -x, so nothing is installed on the machine), their files where they
# belong, the binaries hardened, the unpacked flyover running from where it
# was unpacked, and the example hosts built out of tree against the unpacked
# files, once through pkg-config (the compiler alone) and once through
# find_package, each flown against the unpacked flyover's recording of the
# same flight.
# With BUILD_DIR, also installs that build with `cmake --install --prefix`
# (pkg-config prints that prefix's plain paths), then staged under DESTDIR,
# moves the staged tree elsewhere and checks that flyover runs from where it
# now is and pkg-config finds it through its sysroot.
#   cmake -DPACKAGE_DIR=build -DVERSION=1.0.0 -DEXAMPLES=examples
#         -DWORK_DIR=build/package-test [-DBUILD_DIR=build] -P check_package.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cross/example_frames.cmake)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
    WORKING_DIRECTORY "${WORK_DIR}")
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}: failed (${rc}):\n${out}${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

function(expect_in text what)
  foreach(expected IN LISTS ARGN)
    string(FIND "${text}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${what} lacks '${expected}':\n${text}")
    endif()
  endforeach()
endfunction()

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
set(lib_package libterrainview${major})
set(packages ${lib_package} libterrainview-dev flyover)
set(debs "")
foreach(package IN LISTS packages)
  set(deb "${PACKAGE_DIR}/${package}_${VERSION}_${arch}.deb")
  if(NOT EXISTS "${deb}")
    message(FATAL_ERROR "${deb} is not built (make package builds it)")
  endif()
  list(APPEND debs "${deb}")
  set(deb_${package} "${deb}")
endforeach()
file(GLOB stray "${PACKAGE_DIR}/*.deb")
list(REMOVE_ITEM stray ${debs})
if(stray)
  message(FATAL_ERROR "packages that make package does not make: ${stray}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# The fields: the library needs the C and C++ run-times alone, the others
# that very library (flyover knows the module it was built with), flyover
# the libraries its parts link too.
set(exact_module "${lib_package} (= ${VERSION})")
set(expected_${lib_package} "Package: ${lib_package}" "Section: libs" "libc6")
set(expected_libterrainview-dev "Package: libterrainview-dev" "Section: libdevel"
  "Depends: ${exact_module}")
set(expected_flyover "Package: flyover" "Depends: ${exact_module}" "libc6" "libsdl2"
  "libpng" "libavcodec")
foreach(package IN LISTS packages)
  set(deb "${deb_${package}}")
  run(dpkg-deb --field "${deb}" Package Version Section Architecture Depends Source Description)
  expect_in("${output}" "${package}'s control fields" "Version: ${VERSION}"
    "Architecture: ${arch}" "Source: terrainview" ${expected_${package}})
  # Every file is root's.
  run(dpkg-deb --contents "${deb}")
  string(REGEX MATCHALL "[^\n]+" entries "${output}")
  foreach(entry IN LISTS entries)
    if(NOT entry MATCHES "^[-dlrwxs]+ root/root ")
      message(FATAL_ERROR "${package}: not owned by root: ${entry}")
    endif()
  endforeach()
  # No maintainer scripts: the library's ldconfig runs from its trigger.
  set(control "${WORK_DIR}/control/${package}")
  file(MAKE_DIRECTORY "${WORK_DIR}/control")
  run(dpkg-deb --control "${deb}" "${control}")
  foreach(script preinst postinst prerm postrm)
    if(EXISTS "${control}/${script}")
      file(READ "${control}/${script}" text)
      message(FATAL_ERROR "${package} has a ${script}:\n${text}")
    endif()
  endforeach()
endforeach()
set(control "${WORK_DIR}/control/${lib_package}")
foreach(file triggers shlibs)
  if(NOT EXISTS "${control}/${file}")
    message(FATAL_ERROR "${lib_package} has no ${file} file")
  endif()
endforeach()
file(READ "${control}/triggers" triggers)
if(NOT triggers STREQUAL "activate-noawait ldconfig\n")
  message(FATAL_ERROR "${lib_package}'s triggers are '${triggers}', not the ldconfig trigger")
endif()
file(READ "${control}/shlibs" shlibs)
if(NOT shlibs STREQUAL "libterrainview ${major} ${lib_package} (>= ${VERSION})\n")
  message(FATAL_ERROR "${lib_package}'s shlibs are '${shlibs}'")
endif()

# Nothing for lintian to report: no error, no warning (its overrides, if
# any, are in the packages, each with its reason).
find_program(LINTIAN lintian REQUIRED)
execute_process(COMMAND ${LINTIAN} ${debs} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*" complaints "${out}")
if(complaints OR rc GREATER 1)
  message(FATAL_ERROR "lintian (${rc}):\n${out}${err}")
endif()
message(STATUS "lintian: nothing to report on ${packages}")

set(root "${WORK_DIR}/root")
foreach(deb IN LISTS debs)
  run(dpkg -x "${deb}" "${root}")
endforeach()
set(usr "${root}/usr")

# Each package's copyright (machine-readable, the licence) and changelog.
file(READ "${CMAKE_CURRENT_LIST_DIR}/../../LICENSE" licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" licence_line "${licence}")
set(holder "${CMAKE_MATCH_1}")
foreach(package IN LISTS packages)
  set(doc "${usr}/share/doc/${package}")
  if(NOT EXISTS "${doc}/copyright" OR NOT EXISTS "${doc}/changelog.gz")
    message(FATAL_ERROR "${package} lacks its copyright or changelog.gz in ${doc}")
  endif()
  file(READ "${doc}/copyright" copyright)
  expect_in("${copyright}" "${package}'s copyright"
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Copyright: ${holder}\n" "License: Expat\n" " Permission is hereby granted")
  run(gzip -dc "${doc}/changelog.gz")
  if(NOT output MATCHES "^terrainview \\(${VERSION}\\) ")
    message(FATAL_ERROR "${package}'s changelog does not begin with version ${VERSION}:\n${output}")
  endif()
endforeach()

file(GLOB_RECURSE pc_files "${usr}/*/terrainview.pc")
file(GLOB_RECURSE config_files "${usr}/*/terrainviewConfig.cmake")
file(GLOB_RECURSE module_files "${usr}/lib*/libterrainview.so.*")
list(LENGTH pc_files pc_count)
list(LENGTH config_files config_count)
if(NOT pc_count EQUAL 1 OR NOT config_count EQUAL 1 OR NOT module_files)
  message(FATAL_ERROR "expected one terrainview.pc, one terrainviewConfig.cmake and the module; "
    "found '${pc_files}', '${config_files}', '${module_files}'")
endif()
get_filename_component(libdir "${pc_files}" DIRECTORY)
get_filename_component(libdir "${libdir}" DIRECTORY)
execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH OUTPUT_VARIABLE multiarch
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT libdir STREQUAL "${usr}/lib/${multiarch}")
  message(FATAL_ERROR "the libraries are in ${libdir}, not the multiarch folder lib/${multiarch}")
endif()
foreach(file IN ITEMS
    "${usr}/bin/flyover" "${libdir}/libterrainview.so.${VERSION}" "${libdir}/libterrainview.so"
    "${libdir}/flyover/libflyover_window.so" "${libdir}/flyover/libflyover_video.so"
    "${usr}/include/terrainview/terrainview.h" "${usr}/include/terrainview/view_c.h"
    "${usr}/share/terrainview/palettes/terrainview.gpl" "${usr}/share/doc/flyover/README.md"
    "${usr}/share/doc/flyover/CHANGELOG.md" "${usr}/share/man/man1/flyover.1.gz"
    "${usr}/share/bash-completion/completions/flyover"
    "${usr}/share/doc/libterrainview-dev/examples/CMakeLists.txt")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "the packages lack ${file}")
  endif()
endforeach()
# The manual page, compressed, still reads.
run(gzip -dc "${usr}/share/man/man1/flyover.1.gz")
expect_in("${output}" "the manual page" ".TH FLYOVER 1")
string(REGEX REPLACE "\\.[0-9]+\\.[0-9]+$" "" soname_file "libterrainview.so.${VERSION}")
run(objdump -p "${libdir}/libterrainview.so.${VERSION}")
if(NOT output MATCHES "SONAME +${soname_file}\n")
  message(FATAL_ERROR "the module's SONAME is not ${soname_file}:\n${output}")
endif()
if(NOT IS_SYMLINK "${libdir}/${soname_file}")
  message(FATAL_ERROR "${libdir}/${soname_file} is not a link to the module")
endif()

# The unpacked flyover: its version, its palette, and the module found from
# its own folder (no --module).
set(flyover "${usr}/bin/flyover")
run("${flyover}" --version)
if(NOT output MATCHES "^flyover ${VERSION}\n")
  message(FATAL_ERROR "flyover --version says '${output}'")
endif()
run("${flyover}" palette)
file(READ "${usr}/share/terrainview/palettes/terrainview.gpl" installed_palette)
if(NOT output STREQUAL installed_palette)
  message(FATAL_ERROR "the installed terrainview.gpl is not what 'flyover palette' prints")
endif()
record_example_flight("${flyover}" "${WORK_DIR}")

# pkg-config alone: the compiler given what it answers, nothing else. The
# .pc names /usr, the prefix the packages install into; the unpacked root is
# its sysroot, which pkg-config puts before every path.
set(ENV{PKG_CONFIG_PATH} "${libdir}/pkgconfig")
set(ENV{PKG_CONFIG_LIBDIR} "${libdir}/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${root}")
run(pkg-config --cflags terrainview)
string(STRIP "${output}" output)
if(NOT output STREQUAL "-I${usr}/include")
  message(FATAL_ERROR "pkg-config --cflags terrainview says '${output}', not -I${usr}/include")
endif()
run(pkg-config --cflags --libs terrainview)
separate_arguments(pc_flags UNIX_COMMAND "${output}")
run(pkg-config --variable=module terrainview)
string(STRIP "${output}" pc_module)
run(pkg-config --modversion terrainview)
if(NOT output STREQUAL "${VERSION}\n")
  message(FATAL_ERROR "pkg-config --modversion terrainview says '${output}'")
endif()
run(c++ -std=c++17 -Wall -Wextra -pedantic -Werror "${EXAMPLES}/linux_host/minimal_host.cpp"
  ${pc_flags} -o minimal_host_pc)
run(cc -std=c11 -Wall -Wextra -pedantic -Werror "${EXAMPLES}/c_host/c_host.c" ${pc_flags}
  -o c_host_pc)

# find_package, from a CMake project outside the tree.
run(${CMAKE_COMMAND} -S "${EXAMPLES}" -B "${WORK_DIR}/examples" "-DCMAKE_PREFIX_PATH=${usr}"
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
run(${CMAKE_COMMAND} --build "${WORK_DIR}/examples")
file(READ "${WORK_DIR}/examples/module-path.txt" cmake_module)
# The target asks for C++17 in C++ projects (the headers need it), and a C
# project takes it without a C++ compiler.
foreach(languages IN ITEMS "CXX" "C")
  set(probe "${WORK_DIR}/features-${languages}")
  file(WRITE "${probe}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(features LANGUAGES ${languages})
find_package(terrainview 1 REQUIRED CONFIG)
get_target_property(features terrainview::terrainview INTERFACE_COMPILE_FEATURES)
message(STATUS \"features: \${features}\")
")
  run(${CMAKE_COMMAND} -S "${probe}" -B "${probe}/build" "-DCMAKE_PREFIX_PATH=${usr}")
  if(languages STREQUAL "CXX" AND NOT output MATCHES "features: cxx_std_17\n")
    message(FATAL_ERROR "terrainview::terrainview does not ask for cxx_std_17:\n${output}")
  endif()
endforeach()

foreach(module IN ITEMS "${pc_module}" "${cmake_module}")
  get_filename_component(real "${module}" REALPATH)
  get_filename_component(expected "${libdir}/libterrainview.so.${VERSION}" REALPATH)
  if(NOT real STREQUAL expected)
    message(FATAL_ERROR "the module's path '${module}' is not the unpacked module")
  endif()
endforeach()
foreach(host IN ITEMS minimal_host_pc c_host_pc examples/minimal_host examples/c_host)
  if(host MATCHES "_pc$")
    set(module "${pc_module}")
  else()
    set(module "${cmake_module}")
  endif()
  string(MAKE_C_IDENTIFIER "${host}" picture)
  run("${WORK_DIR}/${host}" "${module}" "${picture}.ppm")
  expect_example_picture("${WORK_DIR}/${picture}.ppm" "${WORK_DIR}" "${host}")
  message(STATUS "${host}: the same frame as the unpacked flyover's")
endforeach()
message(STATUS "${packages}: unpacked together, built against and flown")

# The packaged (stripped) binaries keep their hardening.
file(GLOB parts "${libdir}/flyover/*.so")
execute_process(COMMAND ${CMAKE_COMMAND} "-DSTACK_PROTECTED=${flyover};${libdir}/libterrainview.so.${VERSION};${parts}"
  -P "${CMAKE_CURRENT_LIST_DIR}/../cross/check_hardening.cmake" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the packaged binaries are not hardened")
endif()

# The build installed with --prefix: pkg-config prints that prefix's paths,
# plain; staged under DESTDIR and the staged tree moved, flyover still runs
# from it and pkg-config finds it through its sysroot.
if(BUILD_DIR)
  set(ENV{DESTDIR} "")
  unset(ENV{PKG_CONFIG_SYSROOT_DIR})
  set(plain "${WORK_DIR}/installed/plain")
  run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${plain}")
  file(GLOB_RECURSE plain_pc "${plain}/*/terrainview.pc")
  get_filename_component(plain_pc_dir "${plain_pc}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} "${plain_pc_dir}")
  set(ENV{PKG_CONFIG_LIBDIR} "${plain_pc_dir}")
  run(pkg-config --cflags terrainview)
  string(STRIP "${output}" output)
  if(NOT output STREQUAL "-I${plain}/include")
    message(FATAL_ERROR "after --prefix ${plain}, pkg-config --cflags says '${output}'")
  endif()
  set(staged_prefix /opt/terrainview)
  set(ENV{DESTDIR} "${WORK_DIR}/installed/first")
  run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${staged_prefix}")
  set(ENV{DESTDIR} "")
  file(RENAME "${WORK_DIR}/installed/first" "${WORK_DIR}/installed/moved")
  set(moved "${WORK_DIR}/installed/moved")
  file(GLOB_RECURSE moved_pc "${moved}/*/terrainview.pc")
  get_filename_component(moved_pc_dir "${moved_pc}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} "${moved_pc_dir}")
  set(ENV{PKG_CONFIG_LIBDIR} "${moved_pc_dir}")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${moved}")
  run(pkg-config --variable=module terrainview)
  string(STRIP "${output}" moved_module)
  if(NOT EXISTS "${moved_module}" OR NOT moved_module MATCHES "^${moved}${staged_prefix}/")
    message(FATAL_ERROR "after the move pkg-config names the module '${moved_module}'")
  endif()
  unset(ENV{PKG_CONFIG_SYSROOT_DIR})
  file(MAKE_DIRECTORY "${WORK_DIR}/moved-flight")
  record_example_flight("${moved}${staged_prefix}/bin/flyover" "${WORK_DIR}/moved-flight")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/moved-flight/flyover.raw"
    "${WORK_DIR}/flyover.raw" RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "the moved install's flyover records other frames than the package's")
  endif()
  message(STATUS "cmake --install: plain pkg-config paths, and the tree works after a move")
endif()
# The packaged module is stripped; flyover must still know it as its own.
run(${CMAKE_COMMAND} -DROOT=${WORK_DIR}/root -P ${CMAKE_CURRENT_LIST_DIR}/check_module_identity.cmake)
