# The window: its parts that need no screen, the way it fails without one,
# and the real window on a virtual X server. Included from tests/CMakeLists.txt
# once the host's test support exists.
add_executable(window_test window_parts_test.cpp script_seed_test.cpp window_no_display_test.cpp)
target_link_libraries(window_test PRIVATE host_test_support flyover_core GTest::gtest
  GTest::gtest_main)
add_dependencies(window_test flyover terrainview)
gtest_discover_tests(window_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS native)

# One test at a time, each its own run of the executable (the first checks
# the window's video too, so it needs the video output): ctest counts it as
# skipped only when Xvfb cannot start (GoogleTest's skip line), and gives it
# time for its generous waits.
if(NOT TARGET video_test_support)
  return()
endif()
add_executable(window_xvfb_test window_xvfb_test.cpp)
target_link_libraries(window_xvfb_test PRIVATE host_test_support video_test_support GTest::gtest
  GTest::gtest_main)
add_dependencies(window_xvfb_test flyover terrainview)
foreach(case FliesUnderTheKeysAndShowsTheFrameWhenPaused
             SignalsEndTheWindowWithTheirExitCodesAndKeepTheRecording)
  add_test(NAME WindowXvfbTest.${case}
    COMMAND window_xvfb_test --gtest_filter=WindowXvfbTest.${case})
  set_tests_properties(WindowXvfbTest.${case} PROPERTIES
    LABELS native TIMEOUT 90 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endforeach()
