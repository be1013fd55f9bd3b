# The Debian package as a host author meets it: unpacked into a scratch root
# (dpkg -x, so nothing is installed on the machine), its files where they
# belong, its dependencies read off its programs' libraries, its flyover
# running from where it was unpacked, and the example hosts built out of tree
# against the unpacked files, once through pkg-config (the compiler alone) and
# once through find_package, each flown against the unpacked flyover's
# recording of the same flight.
# With BUILD_DIR, also installs that build with `cmake --install --prefix`,
# moves the installed tree elsewhere and checks that flyover and pkg-config
# still find everything from where it now is.
#   cmake -DDEB=build/terrainview_1.0.0_amd64.deb -DVERSION=1.0.0 -DEXAMPLES=examples
#         -DWORK_DIR=build/package-test [-DBUILD_DIR=build] -P check_package.cmake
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

if(NOT EXISTS "${DEB}")
  message(FATAL_ERROR "${DEB} is not built (make package builds it)")
endif()
get_filename_component(deb_name "${DEB}" NAME)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT deb_name STREQUAL "terrainview_${VERSION}_${arch}.deb")
  message(FATAL_ERROR "the package is named ${deb_name}, not terrainview_${VERSION}_${arch}.deb")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Its dependencies come from the libraries flyover and its parts link.
run(dpkg-deb --field "${DEB}" Package Version Depends)
foreach(expected "Package: terrainview" "Version: ${VERSION}" "libc6" "libsdl2" "libpng" "libavcodec")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package's control fields lack '${expected}':\n${output}")
  endif()
endforeach()

set(root "${WORK_DIR}/root")
run(dpkg -x "${DEB}" "${root}")
set(usr "${root}/usr")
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
foreach(file IN ITEMS
    "${usr}/bin/flyover" "${libdir}/libterrainview.so.${VERSION}" "${libdir}/libterrainview.so"
    "${libdir}/flyover/libflyover_window.so" "${libdir}/flyover/libflyover_video.so"
    "${usr}/include/terrainview/terrainview.h" "${usr}/include/terrainview/view_c.h"
    "${usr}/share/terrainview/palettes/terrainview.gpl" "${usr}/share/doc/terrainview/README.md"
    "${usr}/share/doc/terrainview/CHANGELOG.md" "${usr}/share/doc/terrainview/examples/CMakeLists.txt")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "the package lacks ${file}")
  endif()
endforeach()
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
if(NOT output STREQUAL "flyover ${VERSION}\n")
  message(FATAL_ERROR "flyover --version says '${output}'")
endif()
run("${flyover}" palette)
file(READ "${usr}/share/terrainview/palettes/terrainview.gpl" installed_palette)
if(NOT output STREQUAL installed_palette)
  message(FATAL_ERROR "the installed terrainview.gpl is not what 'flyover palette' prints")
endif()
record_example_flight("${flyover}" "${WORK_DIR}")

# pkg-config alone: the compiler given what it answers, nothing else.
set(ENV{PKG_CONFIG_PATH} "${libdir}/pkgconfig")
set(ENV{PKG_CONFIG_LIBDIR} "${libdir}/pkgconfig")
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
  run("${WORK_DIR}/${host}" "${module}" "${picture}.pgm")
  expect_example_picture("${WORK_DIR}/${picture}.pgm" "${WORK_DIR}" "${host}")
  message(STATUS "${host}: the same frame as the unpacked flyover's")
endforeach()
message(STATUS "${deb_name}: unpacked, built against and flown")

if(BUILD_DIR)
  set(ENV{DESTDIR} "")
  run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}/installed/first")
  file(RENAME "${WORK_DIR}/installed/first" "${WORK_DIR}/installed/moved")
  set(moved "${WORK_DIR}/installed/moved")
  file(GLOB_RECURSE moved_pc "${moved}/*/terrainview.pc")
  get_filename_component(moved_pc_dir "${moved_pc}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} "${moved_pc_dir}")
  set(ENV{PKG_CONFIG_LIBDIR} "${moved_pc_dir}")
  run(pkg-config --variable=module terrainview)
  string(STRIP "${output}" moved_module)
  if(NOT EXISTS "${moved_module}" OR NOT moved_module MATCHES "^${moved}/")
    message(FATAL_ERROR "after the move pkg-config names the module '${moved_module}'")
  endif()
  file(MAKE_DIRECTORY "${WORK_DIR}/moved-flight")
  record_example_flight("${moved}/bin/flyover" "${WORK_DIR}/moved-flight")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/moved-flight/flyover.raw"
    "${WORK_DIR}/flyover.raw" RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "the moved install's flyover records other frames than the package's")
  endif()
  message(STATUS "cmake --install: the tree works after a move")
endif()
# The packaged module is stripped; flyover must still know it as its own.
run(${CMAKE_COMMAND} -DROOT=${WORK_DIR}/root -P ${CMAKE_CURRENT_LIST_DIR}/check_module_identity.cmake)
