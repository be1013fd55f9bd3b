// The window's video recording as it ends: at once for the caller, the
// encoding thread finishing the video on its own; and a queue that drops
// frames rather than make the caller wait when the encoder falls behind.
#include "output/video_recording.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host_test_support.h"
#include "picture/palette.h"
#include "video_test_support.h"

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

}  // namespace
}  // namespace flyover
