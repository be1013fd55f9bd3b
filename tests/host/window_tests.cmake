# The window: its parts that need no screen, the way it fails without one,
# and the real window on a virtual X server. Included from tests/CMakeLists.txt
# once the host's test support exists.
add_executable(window_test
  host/analog_steering_test.cpp
  host/flight_history_test.cpp
  host/flight_playback_test.cpp
  host/key_bindings_test.cpp
  host/output_folder_test.cpp
  host/overlay_test.cpp
  host/palette_conversion_test.cpp
  host/picture_rect_test.cpp
  host/script_seed_test.cpp
  host/scripted_flight_test.cpp
  host/step_clock_test.cpp
  host/timestamped_name_test.cpp
  host/window_flight_test.cpp
  host/window_no_display_test.cpp)
target_link_libraries(window_test PRIVATE host_test_support flyover_core GTest::gtest
  GTest::gtest_main)
# The module finds the host's key hook among the test's exported symbols.
set_target_properties(window_test PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(window_test flyover terrainview)
gtest_discover_tests(window_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS native)

# One test, one executable (it checks the window's video too, so it needs the
# video output): ctest counts it as skipped only when Xvfb cannot
# start (GoogleTest's skip line), and gives it time for its generous waits.
# The same test drives the Windows build's window under wine (label win32,
# with the other checks of the Windows build).
if(NOT TARGET video_test_support)
  return()
endif()
add_executable(window_xvfb_test host/sdl_window_test.cpp)
target_link_libraries(window_xvfb_test PRIVATE host_test_support video_test_support GTest::gtest
  GTest::gtest_main)
target_compile_definitions(window_xvfb_test PRIVATE
  WIN32_FLYOVER="${TV_WIN32_BINARY_DIR}/bin/flyover.exe"
  WINE_RUN="${PROJECT_SOURCE_DIR}/scripts/wine-run.sh")
add_dependencies(window_xvfb_test flyover terrainview)
add_test(NAME WindowXvfbTest.FliesUnderTheKeysAndShowsTheFrameWhenPaused
  COMMAND window_xvfb_test
    --gtest_filter=EachWindow/WindowXvfbTest.*/Sdl:-*RecordingEndsWithoutStoppingTheFlight*)
set_tests_properties(WindowXvfbTest.FliesUnderTheKeysAndShowsTheFrameWhenPaused PROPERTIES
  LABELS native TIMEOUT 90 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
# Stopping a recording leaves the flight flying while its video is finished.
add_test(NAME WindowXvfbTest.RecordingEndsWithoutStoppingTheFlight
  COMMAND window_xvfb_test --gtest_filter=EachWindow/WindowXvfbTest.RecordingEndsWithoutStoppingTheFlight/Sdl)
set_tests_properties(WindowXvfbTest.RecordingEndsWithoutStoppingTheFlight PROPERTIES
  LABELS native TIMEOUT 120 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
# Signals end the SDL window with the exit codes of every other mode.
add_test(NAME WindowXvfbTest.SignalsEndTheWindowWithTheirExitCodesAndKeepTheRecording
  COMMAND window_xvfb_test --gtest_filter=SdlWindow/WindowSignalTest.*)
set_tests_properties(WindowXvfbTest.SignalsEndTheWindowWithTheirExitCodesAndKeepTheRecording
  PROPERTIES LABELS native TIMEOUT 90 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
if(NOT TV_SANITIZE)
  add_test(NAME Win32Window.FliesUnderTheKeysAndShowsTheFrameWhenPaused
    COMMAND window_xvfb_test
      --gtest_filter=EachWindow/WindowXvfbTest.FliesUnderTheKeysAndShowsTheFrameWhenPaused/Win32)
  set_tests_properties(Win32Window.FliesUnderTheKeysAndShowsTheFrameWhenPaused PROPERTIES
    LABELS win32 TIMEOUT 180 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()
