# The example hosts of examples/, built here against the public headers as a
# host author builds them, and each flown against flyover's recording of the
# same flight (cross/check_example_host.cmake). The C host is also built for 32-bit
# Windows, and flown under wine by the native build's check (label win32).
# The installed files are tried by the package test (tests/package/).
set(examples ${PROJECT_SOURCE_DIR}/examples)
set(TV_WIN32_BINARY_DIR ${PROJECT_SOURCE_DIR}/build-win32 CACHE PATH
  "Build folder of the win32 preset, whose module the native tests check")
add_executable(c_host ${examples}/c_host/c_host.c)
target_link_libraries(c_host PRIVATE terrainview_public ${CMAKE_DL_LIBS})
add_dependencies(c_host terrainview)
if(WIN32)
  set_target_properties(c_host PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF
    ENABLE_EXPORTS ON)
  return()
endif()
set_target_properties(c_host PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)

add_executable(minimal_host ${examples}/linux_host/minimal_host.cpp)
target_link_libraries(minimal_host PRIVATE terrainview_public ${CMAKE_DL_LIBS})
set_target_properties(minimal_host PROPERTIES CXX_STANDARD 17)
add_dependencies(minimal_host terrainview)
# The two hooks exported, as pkg-config and the CMake package give hosts.
foreach(host c_host minimal_host)
  target_link_options(${host} PRIVATE LINKER:--export-dynamic-symbol=TerrainViewHostTime
    LINKER:--export-dynamic-symbol=TerrainViewHostKeyHeld)
endforeach()
# The same host linked without exporting its hooks: its check must stop it.
add_executable(minimal_host_unexported ${examples}/linux_host/minimal_host.cpp)
target_link_libraries(minimal_host_unexported PRIVATE terrainview_public ${CMAKE_DL_LIBS})
set_target_properties(minimal_host_unexported PROPERTIES CXX_STANDARD 17 ENABLE_EXPORTS OFF)

set(example_check ${CMAKE_CURRENT_SOURCE_DIR}/cross/check_example_host.cmake)
set(example_work ${CMAKE_CURRENT_BINARY_DIR}/examples)
if(TARGET flyover)
  foreach(host minimal_host c_host)
    add_test(NAME Examples.FliesLikeFlyover.${host}
      COMMAND ${CMAKE_COMMAND} -DHOST=$<TARGET_FILE:${host}> -DMODULE=$<TARGET_FILE:terrainview>
              -DFLYOVER=$<TARGET_FILE:flyover> -DWORK_DIR=${example_work}/${host}
              -P ${example_check})
    set_tests_properties(Examples.FliesLikeFlyover.${host} PROPERTIES LABELS native)
  endforeach()
  if(NOT TV_SANITIZE)
    add_test(NAME Win32Examples.CHostFliesLikeFlyover
      COMMAND ${CMAKE_COMMAND} -DHOST=${TV_WIN32_BINARY_DIR}/bin/c_host.exe
              -DMODULE=${TV_WIN32_BINARY_DIR}/bin/terrainview.dll -DFLYOVER=$<TARGET_FILE:flyover>
              -DRUNNER=${PROJECT_SOURCE_DIR}/scripts/wine-run.sh
              -DWORK_DIR=${example_work}/win32_c_host -P ${example_check})
    set_tests_properties(Win32Examples.CHostFliesLikeFlyover PROPERTIES LABELS win32
      SKIP_REGULAR_EXPRESSION "SKIPPED:")
  endif()
endif()
add_test(NAME Examples.HookCheckStopsAHostWithoutExports
  COMMAND ${CMAKE_COMMAND} -DHOST=$<TARGET_FILE:minimal_host_unexported>
          -DMODULE=$<TARGET_FILE:terrainview> -DEXPECT_REFUSAL=ON
          -DWORK_DIR=${example_work}/unexported -P ${example_check})
set_tests_properties(Examples.HookCheckStopsAHostWithoutExports PROPERTIES LABELS native)
