// Headless replay equals direct use: `flyover record --raw` with a script
// gives, byte for byte, the frames that this test gets by driving the module
// itself with the same seed and inputs, answering the module's clock and key
// questions through the host hooks that this executable exports.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host_test_support.h"
#include "loader/host_hooks.h"
#include "module/terrain_view.h"
#include "terrainview/get_class.h"

namespace {

struct ScriptStep {
    bool idle;
    std::int32_t turn;
    std::int32_t speed;
    const char* keys;  // letters of L R U D
};

// Keys and inputs of every kind, including the extremes of the 32-bit range.
const ScriptStep kFlight[] = {
    {false, 0, 0, "U"},
    {false, 0, 0, "U"},
    {false, 0, 0, "UL"},
    {true, 0, 0, ""},
    {false, 3, 0, ""},
    {false, 0, 0, "R"},
    {true, 0, 0, ""},
    {false, -7, 250000, "D"},
    {false, 0, 0, "LRUD"},
    {true, 0, 0, ""},
    {false, 1, -1, "L"},
    {false, 0, 0, "U"},
    {true, 0, 0, ""},
    {true, 0, 0, ""},
    {false, 0, 0, "RU"},
    {false, -3, 0, ""},
    {true, 0, 0, ""},
    {false, 2, 1000, "D"},
    {true, 0, 0, ""},
    {false, 0, 0, "UL"},
    {false, 2147483647, -2147483647 - 1, "LRUD"},
    {false, -2147483647 - 1, 2147483647, ""},
};
constexpr int kFlightSteps = sizeof kFlight / sizeof kFlight[0];

std::string ScriptText() {
    std::string text = "# a replay test flight\n\n";
    for (int i = 0; i < kFlightSteps; ++i) {
        const ScriptStep& s = kFlight[i];
        std::string line = s.idle ? "idle"
                                  : std::to_string(s.turn) + " " + std::to_string(s.speed) + " " +
                                        (*s.keys != '\0' ? s.keys : "-");
        // Line ends of both kinds, comments and blank lines in between.
        text += line + (i % 3 == 0 ? "\r\n" : "\n");
        if (i % 5 == 4) {
            text += "   # cruising\n\t\n";
        }
    }
    return text;
}

flyover::KeySet KeysOf(const char* letters) {
    flyover::KeySet keys;
    for (const char* c = letters; *c != '\0'; ++c) {
        keys.left = keys.left || *c == 'L';
        keys.right = keys.right || *c == 'R';
        keys.up = keys.up || *c == 'U';
        keys.down = keys.down || *c == 'D';
    }
    return keys;
}

// The frames of the module driven directly: GetClass with the construction
// time `seed`, Start, then per frame Render and Step with the keys held.
std::vector<std::vector<std::uint8_t>> DirectFrames(std::uint32_t seed, int frames,
                                                    float* speedAfterTwo) {
    flyover::SetConstructionTime(seed);
    flyover::SetHeldKeys({});
    std::unique_ptr<tv::ViewObject> view(GetClass());
    EXPECT_NE(view, nullptr);
    std::vector<std::uint8_t> buffer(tv::kFrameBytes);
    view->Start(buffer.data());
    std::vector<std::vector<std::uint8_t>> out;
    for (int i = 0; i < frames; ++i) {
        view->Render();
        out.push_back(buffer);
        const ScriptStep s = i < kFlightSteps ? kFlight[i] : ScriptStep{true, 0, 0, ""};
        if (s.idle) {
            flyover::SetHeldKeys({});
            view->StepIdle();
        } else {
            flyover::SetHeldKeys(KeysOf(s.keys));
            view->Step(s.turn, s.speed);
        }
        flyover::SetHeldKeys({});
        if (i == 1 && speedAfterTwo != nullptr) {
            *speedAfterTwo = dynamic_cast<tv::TerrainView&>(*view).speed;
        }
    }
    return out;
}

TEST(HeadlessReplayTest, RecordedRawFramesEqualDirectUse) {
    constexpr std::uint32_t kSeed = 0x9E3779B9u;
    constexpr int kFrames = kFlightSteps + 18;  // the script, then idle frames
    hosttest::ScratchFolder folder;
    const std::string script = folder / "flight.txt";
    const std::string raw = folder / "frames.raw";
    hosttest::WriteFile(script, ScriptText());
    const hosttest::RunResult run =
        hosttest::Run({hosttest::FlyoverPath(), "record", "--seed", std::to_string(kSeed),
                       "--frames", std::to_string(kFrames), "--script", script, "--raw", raw});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string recorded = hosttest::ReadFile(raw);
    ASSERT_EQ(recorded.size(), static_cast<std::size_t>(kFrames) * tv::kFrameBytes);

    float speedAfterTwo = 0.0f;
    const auto direct = DirectFrames(kSeed, kFrames, &speedAfterTwo);
    // The key hook reached the module: two steps with the up arrow held.
    EXPECT_EQ(speedAfterTwo, 8192.0f);
    for (int i = 0; i < kFrames; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(std::memcmp(recorded.data() + static_cast<std::size_t>(i) * tv::kFrameBytes,
                              direct[i].data(), tv::kFrameBytes),
                  0);
    }
    // The flight moves: the picture changes between the first and later frames.
    EXPECT_NE(direct.front(), direct[kFlightSteps]);
    // And the seed matters, so equal frames are not equal by accident.
    EXPECT_NE(DirectFrames(kSeed + 1, 1, nullptr).front(), direct.front());
}

TEST(HeadlessReplayTest, WithoutFrameCountTheScriptSetsTheLength) {
    hosttest::ScratchFolder folder;
    const std::string script = folder / "flight.txt";
    const std::string raw = folder / "frames.raw";
    hosttest::WriteFile(script, ScriptText());
    const hosttest::RunResult run = hosttest::Run(
        {hosttest::FlyoverPath(), "record", "--seed", "77", "--script", script, "--raw", raw});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string recorded = hosttest::ReadFile(raw);
    ASSERT_EQ(recorded.size(), static_cast<std::size_t>(kFlightSteps) * tv::kFrameBytes);
    const auto direct = DirectFrames(77, kFlightSteps, nullptr);
    EXPECT_EQ(std::memcmp(recorded.data() + (kFlightSteps - 1) * tv::kFrameBytes,
                          direct.back().data(), tv::kFrameBytes),
              0);
}

// A window session saved mid-flight: steps, new landscapes, and the start
// marker where recording began. The replay flies the whole session again and
// records from the marker to the frame after the last step, which are the
// frames that driving the module directly shows at those moments.
TEST(HeadlessReplayTest, MarkedScriptRecordsFromTheMarkerToTheFrameAfterTheLastStep) {
    // "N" a new landscape (Start again), "S" the marker, else a step.
    const char* const lines[] = {"0 0 U", "0 0 U", "idle", "N",    "3 0 R",     "idle",
                                 "S",     "0 0 L", "N",    "idle", "-2 5000 D", "idle"};
    constexpr std::uint32_t kSeed = 4242;
    std::string script = "# seed " + std::to_string(kSeed) + "\n";
    for (const char* line : lines) {
        script += std::string(line) == "N" ? "new" : std::string(line) == "S" ? "start" : line;
        script += "\n";
    }

    flyover::SetConstructionTime(kSeed);
    flyover::SetHeldKeys({});
    std::unique_ptr<tv::ViewObject> view(GetClass());
    ASSERT_NE(view, nullptr);
    std::vector<std::uint8_t> buffer(tv::kFrameBytes);
    view->Start(buffer.data());
    std::vector<std::vector<std::uint8_t>> expected;
    bool recording = false;
    for (const char* line : lines) {
        const std::string text = line;
        if (text == "S") {
            recording = true;
            continue;
        }
        view->Render();
        if (recording) {
            expected.push_back(buffer);
        }
        if (text == "N") {
            view->Start(buffer.data());
        } else if (text == "idle") {
            view->StepIdle();
        } else {
            const std::size_t last = text.rfind(' ');
            flyover::SetHeldKeys(KeysOf(text.substr(last + 1).c_str()));
            view->Step(std::stoi(text), std::stoi(text.substr(text.find(' ') + 1)));
            flyover::SetHeldKeys({});
        }
    }
    view->Render();
    expected.push_back(buffer);

    hosttest::ScratchFolder folder;
    hosttest::WriteFile(folder / "session.flight", script);
    struct Case {
        std::vector<std::string> extra;
        std::size_t frames;
    };
    const Case cases[] = {
        {{}, expected.size()},
        {{"--frames", "3"}, 3},
        {{"--frames", std::to_string(expected.size() + 4)}, expected.size() + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        std::vector<std::string> command = {hosttest::FlyoverPath(),   "record", "--script",
                                            folder / "session.flight", "--raw",  folder / "f.raw"};
        command.insert(command.end(), c.extra.begin(), c.extra.end());
        const hosttest::RunResult run = hosttest::Run(command);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string recorded = hosttest::ReadFile(folder / "f.raw");
        ASSERT_EQ(recorded.size(), c.frames * tv::kFrameBytes);
        for (std::size_t i = 0; i < c.frames && i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(std::memcmp(recorded.data() + i * tv::kFrameBytes, expected[i].data(),
                                  tv::kFrameBytes),
                      0);
        }
    }
    // The landscape after the new lines is another one, so the comparison
    // would catch a `new` that was skipped.
    EXPECT_NE(expected.front(), expected.back());
}

// "*N" is the line N times over: a script of repeated lines records, frame
// for frame, what the same script written out line by line records, with and
// without a start marker inside the runs, and a bad repeat is refused at its
// line before any output.
TEST(HeadlessReplayTest, RepeatedLinesRecordTheFramesOfTheirExpansion) {
    struct Run {
        const char* line;
        int times;  // 0: written once, without "*N" (new, start)
    };
    const Run runs[] = {{"0 0 U", 6}, {"idle", 40}, {"3 0 R", 2},     {"idle", 1},  {"start", 0},
                        {"idle", 25}, {"new", 0},   {"-2 5000 D", 3}, {"0 0 LU", 9}};
    hosttest::ScratchFolder folder;
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked);
        std::string repeated = "# seed 31\n";
        std::string expanded = "# seed 31\n";
        for (const Run& run : runs) {
            if (!marked && std::string(run.line) == "start") {
                continue;
            }
            repeated += std::string(run.line) +
                        (run.times > 0 ? " *" + std::to_string(run.times) : "") + "\n";
            for (int i = 0; i < (run.times > 0 ? run.times : 1); ++i) {
                expanded += std::string(run.line) + "\n";
            }
        }
        hosttest::WriteFile(folder / "repeated.flight", repeated);
        hosttest::WriteFile(folder / "expanded.flight", expanded);
        for (const char* name : {"repeated", "expanded"}) {
            const hosttest::RunResult run =
                hosttest::Run({hosttest::FlyoverPath(), "record", "--script",
                               folder / (name + std::string(".flight")), "--raw",
                               folder / (name + std::string(".raw"))});
            ASSERT_EQ(run.exitCode, 0) << run.err;
        }
        const std::string frames = hosttest::ReadFile(folder / "expanded.raw");
        // Marked: the 38 steps after start and the frame after them; else
        // one frame per step.
        EXPECT_EQ(frames.size(), (marked ? 39u : 87u) * tv::kFrameBytes);
        EXPECT_TRUE(hosttest::ReadFile(folder / "repeated.raw") == frames);
    }

    hosttest::WriteFile(folder / "bad.flight", "0 0 U *6\nidle *0700\n");
    const hosttest::RunResult run =
        hosttest::Run({hosttest::FlyoverPath(), "record", "--script", folder / "bad.flight",
                       "--raw", folder / "f.raw"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("bad.flight:2: repeat '*0700' is not * and a whole number from 1 to "
                           "2147483647 (no sign, no leading zero)"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(hosttest::FileExists(folder / "f.raw"));
}

TEST(HeadlessReplayTest, BadLineAfterTheMarkerIsReportedBeforeAnyOutput) {
    hosttest::ScratchFolder folder;
    hosttest::WriteFile(folder / "bad.flight", "idle\nstart\nidle\nnew 2\n");
    const hosttest::RunResult run =
        hosttest::Run({hosttest::FlyoverPath(), "record", "--script", folder / "bad.flight",
                       "--raw", folder / "f.raw"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("bad.flight:4: unexpected '2' after new; new stands alone"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(hosttest::ListFolder(folder.path()), std::vector<std::string>{"bad.flight"});
}

}  // namespace
