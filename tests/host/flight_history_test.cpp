// FlightHistory and FlightRecording: every step of a session kept, and saved
// as a script marked where the recording began.
#include "flights/flight_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "flights/flight_recording.h"
#include "flights/flight_script.h"
#include "host_test_support.h"

namespace flyover {
namespace {

// What a reader makes of a script: its seed, and its lines as "step" text or
// "start".
struct ReadBack {
    // Stays empty when the script has no seed header, since ReadSeedHeader fills an optional.
    std::optional<std::uint32_t> seed;
    // A repeated line such as "idle *3" shows up here as three entries, because Next hands out one
    // step at a time.
    std::vector<std::string> lines;
};

// Reads the seed header first and then the steps, through the same reader that playback scripts
// are read with. The checks are EXPECT and not ASSERT because gtest's ASSERT macros return without
// a value, which a function returning ReadBack can't do.
ReadBack ReadScript(const std::string& path) {
    ReadBack out;
    FlightScriptReader reader;
    std::string error;
    EXPECT_TRUE(reader.Open(path, error)) << error;
    EXPECT_TRUE(reader.ReadSeedHeader(out.seed, error)) << error;
    for (;;) {
        FlightStep step;
        const FlightScriptReader::Status status = reader.Next(step, error);
        if (status == FlightScriptReader::Status::kStart) {
            out.lines.emplace_back("start");
        } else if (status == FlightScriptReader::Status::kStep) {
            out.lines.push_back(FormatFlightStep(step));
        } else {
            // Whatever is neither a step nor the start marker ends the loop, so a read error fails
            // the test here but can't keep the loop turning.
            EXPECT_EQ(status, FlightScriptReader::Status::kEnd) << error;
            return out;
        }
    }
}

// Adds steps one by one, then checks the totals and walks the history with a cursor to see that
// merging equal neighbours lost nothing.
TEST(FlightHistoryTest, KeepsEveryStepInRunsOfEqualOnes) {
    FlightHistory history;
    // A held key for a second, a glide, a new landscape, then mouse steering
    // that changes every step.
    for (int i = 0; i < 70; ++i) {
        history.Add(Steer(0, 0, {.up = true}));
    }
    for (int i = 0; i < 1000; ++i) {
        history.Add(FlightStep{});
    }
    history.Add(NewLandscape());
    history.Add(NewLandscape());
    for (int i = 0; i < 5; ++i) {
        history.Add(Steer(i, -i));
    }
    EXPECT_EQ(history.steps(), 70 + 1000 + 2 + 5);
    // The held key, the glide and the pair of new landscapes make one run each. The five steering
    // steps differ from one another, so each is a run of its own: 3 + 5 = 8 runs for 1077 steps.
    EXPECT_EQ(history.runs(), 3u + 5u);

    std::vector<FlightStep> walked;
    FlightHistory::Cursor cursor;
    FlightStep step;
    while (history.Next(cursor, step)) {
        walked.push_back(step);
    }
    // An ASSERT, because the lines below index up to walked[1076] and would read past the end of a
    // shorter walk.
    ASSERT_EQ(walked.size(), 1077u);
    // The cursor counts steps, not runs, so after the walk it stands at the total.
    EXPECT_EQ(cursor.step, 1077);
    EXPECT_EQ(walked[69], Steer(0, 0, {.up = true}));
    EXPECT_EQ(walked[70], FlightStep{});
    // The held key fills 0 to 69 and the glide 70 to 1069, so the new landscapes sit at 1070 and
    // 1071 and the last steering step, with i = 4, at 1076.
    EXPECT_EQ(walked[1070], NewLandscape());
    EXPECT_EQ(walked[1071], NewLandscape());
    EXPECT_EQ(walked[1076], Steer(4, -4));
}

// The history holds three steps in two runs. A startAt of 1 falls inside the first run and splits
// it in two single lines, and 3, the number of steps, puts the marker after the last one.
TEST(FlightHistoryTest, WritesTheStartMarkerBeforeTheGivenStep) {
    FlightHistory history;
    history.Add(Steer(1, 2));
    history.Add(Steer(1, 2));
    history.Add(NewLandscape());
    struct Case {
        std::int64_t startAt;
        std::string text;
    };
    const Case cases[] = {
        {0, "start\n1 2 - *2\nnew\n"},
        {1, "1 2 -\nstart\n1 2 -\nnew\n"},
        {2, "1 2 - *2\nstart\nnew\n"},
        {3, "1 2 - *2\nnew\nstart\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startAt);
        std::string text;
        // Made afresh for each case, together with the string it fills, so that no text carries
        // over.
        FlightScriptWriter writer(StringSink(text));
        ASSERT_TRUE(history.Write(writer, c.startAt));
        EXPECT_EQ(text, c.text);
    }
}

// A run is one line, "*N" when longer than a step, split where the start
// marker falls inside it; new landscapes one a line.
TEST(FlightHistoryTest, WritesRunsAsRepeatedLines) {
    // The runs cover steps 0 to 34, 35 to 734, 735 to 736, and 737, which makes 738 steps. At 36,
    // one idle step goes before the marker and 699 after it; at 34, the single step left over is
    // written without "*1".
    FlightHistory history;
    history.Add(Steer(0, 2048, {.up = true}), 35);
    history.Add(FlightStep{}, 700);
    history.Add(NewLandscape(), 2);
    history.Add(Steer(-4, 0));
    struct Case {
        std::int64_t startAt;
        std::string text;
    };
    const Case cases[] = {
        {0, "start\n0 2048 U *35\nidle *700\nnew\nnew\n-4 0 -\n"},
        {34, "0 2048 U *34\nstart\n0 2048 U\nidle *700\nnew\nnew\n-4 0 -\n"},
        {36, "0 2048 U *35\nidle\nstart\nidle *699\nnew\nnew\n-4 0 -\n"},
        {736, "0 2048 U *35\nidle *700\nnew\nstart\nnew\n-4 0 -\n"},
        {738, "0 2048 U *35\nidle *700\nnew\nnew\n-4 0 -\nstart\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startAt);
        std::string text;
        FlightScriptWriter writer(StringSink(text));
        ASSERT_TRUE(history.Write(writer, c.startAt));
        EXPECT_EQ(text, c.text);
    }
}

// An hour of gliding is a few lines, and a run longer than "*N" allows is
// split into lines that each do.
TEST(FlightHistoryTest, LongIdleStretchesAreAFewLines) {
    FlightHistory history;
    history.Add(Steer(0, 0, {.up = true}), 6);
    // 70 steps a second for 3600 seconds gives the 252000 in the expected text. The marker at 6
    // falls between the two runs, so neither is split.
    history.Add(FlightStep{}, 70 * 3600);
    std::string text;
    FlightScriptWriter writer(StringSink(text));
    ASSERT_TRUE(history.Write(writer, 6));
    EXPECT_EQ(text, "0 0 U *6\nstart\nidle *252000\n");

    FlightHistory huge;
    // Widened to 64 bits before the addition, since 2147483647 + 5 doesn't fit in 32. The surplus
    // of 5 becomes the second idle line.
    huge.Add(FlightStep{}, std::int64_t{kMaxRepeat} + 5);
    // The writer from above is used again and still fills this string, so the first script has to
    // be cleared out.
    text.clear();
    ASSERT_TRUE(huge.Write(writer, 0));
    EXPECT_EQ(text, "start\nidle *2147483647\nidle *5\n");
}

// Begin gets the number of steps flown so far, here 2, and Finish gets the whole history. The two
// steps from before the recording are therefore written too, ahead of the marker.
TEST(FlightRecordingTest, WritesTheWholeHistoryMarkedWhereRecordingBegan) {
    hosttest::ScratchFolder folder;
    const std::string path = folder / "flight.txt";
    FlightHistory history;
    history.Add(Steer(0, 0, {.up = true}));
    history.Add(FlightStep{});
    FlightRecording recording;
    std::string error;
    ASSERT_TRUE(recording.Begin(path, history.steps(), error)) << error;
    EXPECT_TRUE(recording.active());
    history.Add(NewLandscape());
    history.Add(Steer(-3, 48591));
    history.Add(Steer(1, -2, {.left = true}));
    EXPECT_FALSE(hosttest::FileExists(path)) << "appears only when finished";
    // The seed is the largest 32-bit unsigned value, which would come back changed if it passed
    // through a signed or narrower type.
    ASSERT_TRUE(recording.Finish(4294967295u, history, error)) << error;
    EXPECT_FALSE(recording.active());

    const ReadBack back = ReadScript(path);
    EXPECT_EQ(back.seed, 4294967295u);
    const std::vector<std::string> expected = {"0 0 U", "idle",       "start",
                                               "new",   "-3 48591 -", "1 -2 L"};
    EXPECT_EQ(back.lines, expected);
    // The script is the one entry in the folder, so finishing leaves no temporary file beside it.
    EXPECT_EQ(hosttest::ListFolder(folder.path()), std::vector<std::string>{"flight.txt"});
}

// Covers the two ways a recording ends without a script: given up after Begin, and refused by
// Begin itself.
TEST(FlightRecordingTest, AbandonedOrUncreatableLeavesNothing) {
    hosttest::ScratchFolder folder;
    std::string error;
    {
        // The inner scope destroys the recording before the folder is listed, so the check covers
        // what the destructor does as well as Abandon.
        FlightRecording recording;
        ASSERT_TRUE(recording.Begin(folder / "flight.txt", 0, error)) << error;
        recording.Abandon();
        EXPECT_FALSE(recording.active());
    }
    EXPECT_TRUE(hosttest::ListFolder(folder.path()).empty());

    FlightRecording recording;
    // The parent folder doesn't exist. Begin has to report that at once, with the path in the
    // message, and not leave it for Finish after a whole flight.
    EXPECT_FALSE(recording.Begin(folder / "missing/flight.txt", 0, error));
    EXPECT_NE(error.find("missing/flight.txt"), std::string::npos) << error;
    EXPECT_FALSE(recording.active());
}

// ------------------------------------------------------------ playback

}  // namespace
}  // namespace flyover
