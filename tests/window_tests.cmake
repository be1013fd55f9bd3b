# The window: its parts that need no screen, the way it fails without one,
# and the real window on a virtual X server. Included from tests/CMakeLists.txt
# once the host's test support exists.
add_executable(window_test window_parts_test.cpp script_seed_test.cpp)
target_link_libraries(window_test PRIVATE host_test_support flyover_core GTest::gtest
  GTest::gtest_main)
add_dependencies(window_test flyover terrainview)
gtest_discover_tests(window_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS native)
