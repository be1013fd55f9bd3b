// The window's video recording as it ends: at once for the caller, the
// encoding thread finishing the video on its own; and a queue that drops
// frames rather than make the caller wait when the encoder falls behind.
#include "output/video_recording.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "flights/flight_session.h"
#include "host_test_support.h"
#include "picture/palette.h"
#include "video_test_support.h"
#include "window/window_flight.h"

namespace flyover {
namespace {

VideoSettings Lossless(int width, int height) {
    VideoSettings settings;
    settings.format = VideoFormat::kMkv;
    settings.width = width;
    settings.height = height;
    return settings;
}

// End takes no more frames and leaves the finishing to the thread; the file
// appears only with Finish, whole, every frame in it.
TEST(VideoRecordingTest, EndsInTheBackgroundThenCommits) {
    hosttest::ScratchFolder folder;
    const std::string path = folder / "flight.mkv";
    VideoRecording recording;
    std::string error;
    ASSERT_TRUE(recording.Begin(path, BuiltInPalette(), Lossless(320, 240), error)) << error;
    for (int n = 0; n < 30; ++n) {
        ASSERT_TRUE(recording.Add(hosttest::TestFrame(n).data(), error)) << error;
    }
    recording.End();
    EXPECT_FALSE(recording.active());
    EXPECT_TRUE(recording.busy());
    EXPECT_FALSE(recording.Add(hosttest::TestFrame(30).data(), error));
    int lastProgress = 0;
    while (!recording.ended()) {
        const int progress = recording.progress();
        EXPECT_GE(progress, lastProgress);
        EXPECT_LT(progress, 100) << "done before the thread said so";
        lastProgress = progress;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(recording.progress(), 100);
    EXPECT_FALSE(hosttest::FileExists(path)) << "committed on the encoding thread";
    ASSERT_TRUE(recording.Finish(error)) << error;
    EXPECT_FALSE(recording.busy());
    const auto video = hosttest::DecodeVideo(path, error);
    ASSERT_TRUE(video) << error;
    EXPECT_EQ(video->frames.size(), 30u);
    EXPECT_EQ(recording.dropped(), 0);
}

// Frames handed over far faster than a large lossless video encodes fill the
// queue; the rest are dropped and counted, never waited for. Abandoned, the
// recording leaves nothing.
TEST(VideoRecordingTest, FullQueueDropsFramesRatherThanWait) {
    hosttest::ScratchFolder folder;
    VideoRecording recording;
    std::string error;
    ASSERT_TRUE(
        recording.Begin(folder / "behind.mkv", BuiltInPalette(), Lossless(1280, 960), error))
        << error;
    const std::int64_t extra = 50;
    const std::vector<std::uint8_t> frame = hosttest::TestFrame(0);
    const auto count = static_cast<std::int64_t>(VideoRecording::kMaxQueuedFrames) + extra;
    for (std::int64_t n = 0; n < count; ++n) {
        ASSERT_TRUE(recording.Add(frame.data(), error)) << error;
    }
    EXPECT_EQ(recording.frames(), count);
    EXPECT_GT(recording.dropped(), 0);
    EXPECT_LE(recording.dropped(), extra);
    EXPECT_LE(recording.queued(), static_cast<std::int64_t>(VideoRecording::kMaxQueuedFrames));
    recording.Abandon();
    EXPECT_FALSE(recording.busy());
    EXPECT_TRUE(hosttest::ListFolder(folder.path()).empty());
}

class IdleSteering final : public WindowSteering {
  public:
    FlightStep NextStep() override { return {}; }
    void Reset() override {}
    void ForgetDeflection() override {}
};

class TitleScreen final : public WindowScreen {
  public:
    void Show(const std::uint8_t*) override {}
    void SetTitle(const std::string& text) override { title = text; }
    std::string title;
};

// In the window, R's second press returns with the flight script written and
// the video still to come; polling (as the window's loop does) commits it,
// every frame of the recording in it, from the frame on show at the first R
// to the one at the second.
TEST(WindowVideoTest, StoppingLeavesTheVideoToItsThread) {
    hosttest::ScratchFolder folder;
    FlightSession session;
    std::string error;
    ASSERT_TRUE(session.Open(hosttest::ModulePath(), 7, error)) << error;
    InteractiveOptions options;
    options.recordVideo = Lossless(320, 240);
    IdleSteering steering;
    TitleScreen screen;
    const std::string videos = folder / "videos";
    std::filesystem::create_directories(videos);
    WindowFlight flight(options, BuiltInPalette(), session, screen, steering, kStepsPerSecond,
                        nullptr, folder.path(), videos);
    flight.Begin(0);
    flight.ToggleRecording(0);
    for (std::uint64_t now = 1; now <= 20; ++now) {  // a step a tick
        ASSERT_TRUE(flight.Advance(now));
    }
    flight.ToggleRecording(20);
    EXPECT_FALSE(flight.recording());
    const std::vector<std::string> flights = hosttest::ListFolder(folder.path());
    ASSERT_EQ(flights.size(), 2u) << "the flight script and the videos' folder";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (flight.Saving(20) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(flight.Saving(20));
    EXPECT_EQ(flight.exitCode(), 0);
    const std::vector<std::string> saved = hosttest::ListFolder(videos);
    ASSERT_EQ(saved.size(), 1u);
    const auto video = hosttest::DecodeVideo(videos + "/" + saved[0], error);
    ASSERT_TRUE(video) << error;
    EXPECT_EQ(video->frames.size(), 21u) << "20 steps' frames and the last one on show";
}

// A video that cannot be made leaves the flight script to be recorded alone,
// with a red notice and exit code 1 in the end.
TEST(WindowVideoTest, VideoThatCannotStartIsAFailure) {
    hosttest::ScratchFolder folder;
    FlightSession session;
    std::string error;
    ASSERT_TRUE(session.Open(hosttest::ModulePath(), 7, error)) << error;
    InteractiveOptions options;
    options.recordVideo = Lossless(320, 240);
    IdleSteering steering;
    TitleScreen screen;
    WindowFlight flight(options, BuiltInPalette(), session, screen, steering, kStepsPerSecond,
                        nullptr, folder.path(), folder / "no such folder");
    flight.Begin(0);
    flight.ToggleRecording(0);
    EXPECT_TRUE(flight.recording());
    ASSERT_TRUE(flight.Advance(5));
    flight.ToggleRecording(5);
    EXPECT_FALSE(flight.Saving(5));
    EXPECT_EQ(hosttest::ListFolder(folder.path()).size(), 1u) << "the flight script";
    EXPECT_EQ(flight.exitCode(), 1);
}

}  // namespace
}  // namespace flyover
