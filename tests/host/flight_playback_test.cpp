// FlightPlayback: a script played back at a chosen speed.
#include "flights/flight_playback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "flights/flight_script.h"
#include "host_test_support.h"

namespace flyover {
namespace {

// Loads each script, plays it to its end by calling Next until it returns false, then rewinds. The
// number of steps handed out has to agree with steps().
TEST(FlightPlaybackTest, LoadsTheScriptWithItsSeedAndStart) {
    hosttest::ScratchFolder folder;
    struct Case {
        std::string text;
        std::optional<std::uint32_t> seed;
        // Counts the steps ahead of the marker, and is 0 for a script without one.
        std::int64_t startAt;
        // The marker itself is no step: the first case has five lines after its seed but four
        // steps.
        std::int64_t steps;
    };
    const Case cases[] = {
        {"# seed 9\n0 0 U\nidle\nstart\nnew\n1 1\n", 9, 2, 4},
        {"0 0 U\nidle\n", std::nullopt, 0, 2},
        {"# seed 3\nstart\nidle\n", 3, 0, 1},
        {"idle\nidle\nstart\n", std::nullopt, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        hosttest::WriteFile(folder / "f.flight", c.text);
        FlightPlayback playback;
        std::string error;
        ASSERT_TRUE(playback.Load(folder / "f.flight", error)) << error;
        EXPECT_EQ(playback.seed(), c.seed);
        EXPECT_EQ(playback.startAt(), c.startAt);
        EXPECT_EQ(playback.steps(), c.steps);
        FlightStep step;
        std::int64_t played = 0;
        while (playback.Next(step)) {
            ++played;
        }
        EXPECT_EQ(played, c.steps);
        EXPECT_FALSE(playback.playing());
        playback.Rewind();
        EXPECT_TRUE(playback.playing() || c.steps == 0);
        EXPECT_EQ(playback.position(), 0);
    }
}

TEST(FlightPlaybackTest, RefusesABadScriptNamingTheLine) {
    hosttest::ScratchFolder folder;
    hosttest::WriteFile(folder / "bad.flight", "idle\nstart\nidle\nstart\n");
    FlightPlayback playback;
    std::string error;
    EXPECT_FALSE(playback.Load(folder / "bad.flight", error));
    EXPECT_EQ(error, folder / "bad.flight" +
                         std::string(":4: a second start marker; a flight script has at most one"));
    EXPECT_FALSE(playback.Load(folder / "missing.flight", error));
    EXPECT_NE(error.find("missing.flight"), std::string::npos) << error;
}

// No script is loaded, as the speed doesn't depend on one. Of four Slower calls the second reaches
// 1/4x and the rest stay there. Of seven Faster calls the fifth reaches 8x and the last two change
// nothing.
TEST(FlightPlaybackTest, SpeedsDoubleFromAQuarterToEightTimes) {
    FlightPlayback playback;
    EXPECT_EQ(playback.SpeedName(), "1x");
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        playback.Slower();
        names.push_back(playback.SpeedName());
    }
    for (int i = 0; i < 7; ++i) {
        playback.Faster();
        names.push_back(playback.SpeedName());
    }
    const std::vector<std::string> expected = {"1/2x", "1/4x", "1/4x", "1/4x", "1/2x", "1x",
                                               "2x",   "4x",   "8x",   "8x",   "8x"};
    EXPECT_EQ(names, expected);
    // Rewinding also puts the speed back, here from 8x to 1x.
    playback.Rewind();
    EXPECT_EQ(playback.SpeedName(), "1x");
}

// ------------------------------------------------------------ overlay

}  // namespace
}  // namespace flyover
