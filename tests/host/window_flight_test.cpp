// WindowFlight, the window's flight without a window: which key state the
// module sees (the window's, which the session's history records), and that steps
// follow the clock and stop while paused. A counter of 70 ticks a second
// makes every tick one step. Turn rates are the single-precision key turn
// step of 0.005 radians.
#include "window/window_flight.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flights/flight_session.h"
#include "host_test_support.h"
#include "output/state_writer.h"
#include "terrainview/host_hooks.h"

extern "C" int TerrainViewHostKeyHeld(int virtualKey);

namespace flyover {
namespace {

constexpr float kKeyTurn = 0.005f;
constexpr int kRight = 0x27;

// The turn rate after `steps` key turns from rest: each sum taken in double
// precision and stored in single precision, as the module keeps it.
float KeyTurns(int steps) {
    float rate = 0.0f;
    for (int i = 0; i < steps; ++i) {
        rate = static_cast<float>(static_cast<double>(rate) + static_cast<double>(kKeyTurn));
    }
    return rate;
}

// The window's steering: the next step as the test sets it.
class FakeSteering final : public WindowSteering {
  public:
    FlightStep NextStep() override { return next; }
    void Reset() override {}
    void ForgetDeflection() override {}
    FlightStep next;
};

// The window's Right held, and nothing else.
FlightStep WindowRight() {
    return Steer(0, 0, {.right = true});
}

class FakeScreen final : public WindowScreen {
  public:
    void Show(const std::uint8_t*) override { ++shows; }
    void SetTitle(const std::string& text) override { title = text; }
    void SetOverlay(const std::uint32_t* pixels) override {
        overlay.assign(pixels,
                       pixels == nullptr ? pixels : pixels + kOverlayWidth * kOverlayHeight);
    }
    // How many overlay pixels have `colour`.
    long Count(std::uint32_t colour) const {
        return std::count(overlay.begin(), overlay.end(), colour);
    }
    int shows = 0;
    std::string title;
    std::vector<std::uint32_t> overlay;  // empty: none
};

class WindowFlightTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // R writes its script into the current folder.
        ASSERT_EQ(chdir(folder_.path().c_str()), 0);
        std::string error;
        ASSERT_TRUE(session_.Open(hosttest::ModulePath(), 7, error)) << error;
    }
    void TearDown() override { EXPECT_EQ(chdir("/"), 0); }

    float TurnRate() { return ReadFlightState(session_.view()).turnRate; }

    hosttest::ScratchFolder folder_;
    InteractiveOptions options_;
    FlightSession session_;
    FakeScreen screen_;
    FakeSteering steering_;
};

// Every step goes into the session's history, keys and all, so the module
// hears the window's keys even where it could read the system's: R then
// saves the whole session, marked where the recording began, without
// restarting the flight.
TEST_F(WindowFlightTest, HistoryKeepsEveryStepWithTheWindowsKeys) {
    std::optional<std::string> script;
    {
        WindowFlight flight(options_, BuiltInPalette(), session_, screen_, steering_,
                            kStepsPerSecond);
        flight.Begin(0);

        // Only the window's keys reach the module.
        ASSERT_TRUE(flight.Advance(1));
        EXPECT_EQ(TurnRate(), 0.0f);
        steering_.next = WindowRight();
        ASSERT_TRUE(flight.Advance(2));
        EXPECT_EQ(TurnRate(), KeyTurns(1));

        // Recording starts where the flight is: nothing restarts.
        flight.ToggleRecording(2);
        ASSERT_TRUE(flight.recording());
        EXPECT_EQ(TurnRate(), KeyTurns(1));
        steering_.next = FlightStep{};
        ASSERT_TRUE(flight.Advance(3));
        steering_.next = WindowRight();
        ASSERT_TRUE(flight.Advance(4));
        EXPECT_EQ(TurnRate(), KeyTurns(2));
        flight.ToggleRecording(4);
        ASSERT_FALSE(flight.recording());
        const std::vector<std::string> names = hosttest::ListFolder(folder_.path());
        ASSERT_EQ(names.size(), 1u);
        script = hosttest::ReadFile(folder_ / names[0]);
    }
    // Gone with the window: the hook answers from the held keys again.
    EXPECT_EQ(TerrainViewHostKeyHeld(kRight), 0);
    // The whole session, the marker where R was pressed.
    std::vector<std::string> steps;
    std::string line;
    for (const char c : *script) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (!line.empty() && line[0] != '#') {
            steps.push_back(line);
        }
        line.clear();
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"idle", "0 0 R", "start", "idle", "0 0 R"}));
}

TEST_F(WindowFlightTest, StepsFollowTheClockAndStopWhilePaused) {
    WindowFlight flight(options_, BuiltInPalette(), session_, screen_, steering_, kStepsPerSecond);
    flight.Begin(0);
    EXPECT_EQ(screen_.shows, 1);
    EXPECT_NE(screen_.title.find("seed 7"), std::string::npos) << screen_.title;
    steering_.next = WindowRight();
    EXPECT_FALSE(flight.Advance(0)) << "no step due yet";
    // Three steps due at once, one frame shown.
    ASSERT_TRUE(flight.Advance(3));
    EXPECT_EQ(TurnRate(), KeyTurns(3));
    EXPECT_EQ(screen_.shows, 2);

    flight.TogglePause(3);
    EXPECT_NE(screen_.title.find("paused"), std::string::npos) << screen_.title;
    EXPECT_FALSE(flight.Advance(100));
    EXPECT_EQ(screen_.shows, 2);
    // The paused time is not owed.
    flight.TogglePause(100);
    EXPECT_FALSE(flight.Advance(100));
    ASSERT_TRUE(flight.Advance(101));
    EXPECT_EQ(TurnRate(), KeyTurns(4));
}

// The flight's state lies over the picture as marks while it lasts: the
// record mark from R, the pause mark while paused; none once both are over.
TEST_F(WindowFlightTest, MarksShowTheStateOverThePicture) {
    WindowFlight flight(options_, BuiltInPalette(), session_, screen_, steering_, kStepsPerSecond);
    flight.Begin(0);
    EXPECT_TRUE(screen_.overlay.empty());
    flight.ToggleRecording(0);
    EXPECT_GT(screen_.Count(kOverlayRecordMark), 0);
    flight.TogglePause(0);
    const long markPixels = screen_.Count(kOverlayBox);
    flight.TogglePause(1);
    EXPECT_LT(screen_.Count(kOverlayBox), markPixels) << "the pause mark stayed";
    flight.ToggleRecording(1);
    flight.ExpireNotices(70 * 60);  // the notices' time is over
    EXPECT_TRUE(screen_.overlay.empty()) << "marks or notices left";
    EXPECT_EQ(flight.exitCode(), 0);
}

// A file that cannot be written is a notice in the failure's colour and
// makes the exit code 1.
TEST_F(WindowFlightTest, FailedSaveGivesExitCodeOne) {
    WindowFlight flight(options_, BuiltInPalette(), session_, screen_, steering_, kStepsPerSecond,
                        nullptr, folder_ / "missing");
    flight.Begin(0);
    flight.SaveScreenshot();
    EXPECT_GT(screen_.Count(kOverlayAlarm), 0);
    EXPECT_EQ(flight.exitCode(), 1);
    flight.Quit(130);
    EXPECT_EQ(flight.exitCode(), 130) << "a quit's own code wins";
}

}  // namespace
}  // namespace flyover
