// The video writer, checked by decoding its files with libavformat and
// libavcodec: the lossless format pixel for pixel against the frames through
// the palette, the lossy ones for frame count, size, rate and closeness.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "failing_allocation.h"
#include "files/atomic_file.h"
#include "flights/demo_flight.h"
#include "flights/flight_script.h"
#include "flights/flight_session.h"
#include "host_test_support.h"
#include "limited_sink.h"
#include "output/video_recording.h"
#include "output/video_writer.h"
#include "picture/palette.h"
#include "video_test_support.h"

namespace flyover {
namespace {

using hosttest::DecodeVideo;
using hosttest::ExpectedPicture;
using hosttest::Picture;
using hosttest::Psnr;
using hosttest::TestFrame;

// 256 different colours, none of them black.
Palette TestPalette() {
    Palette p;
    for (int i = 0; i < 256; ++i) {
        p[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                static_cast<std::uint8_t>((i * 7 + 1) % 256)};
    }
    return p;
}

// The lossless video at a size, the format whose frames come back exact.
VideoSettings Mkv(int width, int height) {
    VideoSettings settings;
    settings.format = VideoFormat::kMkv;
    settings.width = width;
    settings.height = height;
    return settings;
}

// The first `count` frames of the demo flight over seed 1: what people
// record, for the lossy encoders.
std::vector<std::vector<std::uint8_t>> FlightFrames(int count) {
    FlightSession session;
    std::string error;
    EXPECT_TRUE(session.Open(hosttest::ModulePath(), 1u, error)) << error;
    FlightScriptReader script;
    script.OpenText(DemoFlightScript(), "demo");
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < count; ++i) {
        FlightStep step;
        if (script.Next(step, error) != FlightScriptReader::Status::kStep) {
            step = FlightStep{};
        }
        session.Render();
        frames.emplace_back(session.frame(), session.frame() + tv::kFrameBytes);
        session.Step(step);
    }
    return frames;
}

// Writes `frames` as a video file at `path` through an atomic file (which
// seeks), or through a sink that cannot seek and then to the file.
bool WriteVideo(const std::string& path, const std::vector<std::vector<std::uint8_t>>& frames,
                const Palette& palette, const VideoSettings& settings, bool seekable,
                std::string& error) {
    std::string streamed;
    AtomicFile file;
    if (seekable && !file.Open(path, error)) {
        return false;
    }
    VideoWriter writer;
    bool ok = writer.Begin(seekable ? file.Sink() : StringSink(streamed), palette, settings, error);
    for (std::size_t i = 0; ok && i < frames.size(); ++i) {
        ok = writer.AddFrame(frames[i].data(), error);
    }
    ok = ok && writer.Finish(error);
    EXPECT_EQ(writer.frameCount(), ok ? static_cast<std::int64_t>(frames.size()) : 0);
    if (!ok) {
        return false;
    }
    if (seekable) {
        return file.Commit(error);
    }
    hosttest::WriteFile(path, streamed);
    return true;
}

struct SizeCase {
    int width;
    int height;
    const char* what;
};

// 4:3 with a picture of non-whole blocks; wider (bars left and right, an odd
// offset); taller (bars above and below); the smallest size.
constexpr SizeCase kSizes[] = {{640, 480, "4:3"},
                               {500, 250, "wide"},
                               {322, 600, "tall"},
                               {kMinVideoSide, kMinVideoSide, "smallest"}};

TEST(VideoWriterTest, LosslessFramesDecodeToThePaletteColoursExactly) {
    hosttest::ScratchFolder folder;
    std::vector<std::vector<std::uint8_t>> frames;
    for (int n = 0; n < 5; ++n) {
        frames.push_back(TestFrame(n));
    }
    for (const SizeCase& size : kSizes) {
        for (const bool seekable : {true, false}) {
            SCOPED_TRACE(std::string(size.what) + (seekable ? ", file" : ", stream"));
            const VideoSettings settings = Mkv(size.width, size.height);
            const std::string path = folder / "lossless.mkv";
            std::string error;
            ASSERT_TRUE(WriteVideo(path, frames, TestPalette(), settings, seekable, error))
                << error;
            const auto video = DecodeVideo(path, error);
            ASSERT_TRUE(video) << error;
            EXPECT_EQ(video->codec, AV_CODEC_ID_FFV1);
            EXPECT_EQ(video->width, size.width);
            EXPECT_EQ(video->height, size.height);
            EXPECT_EQ(av_cmp_q(video->frameRate, AVRational{70, 1}), 0);
            // Only a file that can seek back gets its duration written.
            if (seekable) {
                EXPECT_NEAR(video->seconds, 5.0 / 70.0, 0.002);
            }
            ASSERT_EQ(video->frames.size(), frames.size());
            for (std::size_t n = 0; n < frames.size(); ++n) {
                SCOPED_TRACE(n);
                EXPECT_NEAR(video->times[n], static_cast<double>(n) / 70.0, 0.001);
                EXPECT_TRUE(video->frames[n] == ExpectedPicture(frames[n].data(), TestPalette(),
                                                                size.width, size.height));
            }
        }
    }
}

// The exact frame: each source pixel a K x K block of its palette colour,
// the whole video, no bars; pixels tagged 5:6 so that players show 4:3. The
// 4:3 videos keep square pixels.
TEST(VideoWriterTest, ExactFrameIsTheSourceInWholeBlocksWithItsAspect) {
    hosttest::ScratchFolder folder;
    std::vector<std::vector<std::uint8_t>> frames;
    for (int n = 0; n < 3; ++n) {
        frames.push_back(TestFrame(n));
    }
    for (const int block : {1, 2, 3}) {
        SCOPED_TRACE(block);
        VideoSettings settings = Mkv(320 * block, 200 * block);
        settings.exactFrame = true;
        const std::string path = folder / "exact.mkv";
        std::string error;
        ASSERT_TRUE(WriteVideo(path, frames, TestPalette(), settings, true, error)) << error;
        const auto video = DecodeVideo(path, error);
        ASSERT_TRUE(video) << error;
        EXPECT_EQ(video->width, 320 * block);
        EXPECT_EQ(video->height, 200 * block);
        EXPECT_EQ(av_cmp_q(video->sampleAspect, AVRational{5, 6}), 0);
        ASSERT_EQ(video->frames.size(), frames.size());
        for (std::size_t n = 0; n < frames.size(); ++n) {
            SCOPED_TRACE(n);
            Picture expected;
            for (int y = 0; y < video->height; ++y) {
                for (int x = 0; x < video->width; ++x) {
                    // Bottom-up buffer: the video's top row is buffer row 199.
                    const Rgb c = TestPalette()[frames[n][(199 - y / block) * 320 + x / block]];
                    expected.insert(expected.end(), {c.r, c.g, c.b});
                }
            }
            EXPECT_TRUE(video->frames[n] == expected);
        }
    }
    const std::string path = folder / "window.mkv";
    std::string error;
    ASSERT_TRUE(WriteVideo(path, frames, TestPalette(), Mkv(640, 480), true, error)) << error;
    const auto video = DecodeVideo(path, error);
    ASSERT_TRUE(video) << error;
    EXPECT_EQ(av_cmp_q(video->sampleAspect, AVRational{1, 1}), 0);
}

struct LossyCase {
    VideoFormat format;
    const char* name;
    AVCodecID codec;
};

class LossyVideoTest : public testing::TestWithParam<LossyCase> {};

// Lossy formats: a second of real flight at 4:3 and with bars. Every decoded
// frame must be within a PSNR of 30 dB of the source picture (RGB, every
// pixel, bars included). At the default quality the worst frame scores
// about 32 dB with H.264 and 34 dB with VP9 (the halved chroma of 4:2:0
// blurs the block edges); the picture only a seventh of a second later
// scores 24 to 28 dB against it, so the threshold tells the right frame from
// a near neighbour, and from anything mirrored, moved or mixed up.
TEST_P(LossyVideoTest, DecodesToTheFlightAtSeventyFramesASecond) {
    constexpr double kMinPsnr = 30.0;
    const std::vector<std::vector<std::uint8_t>> frames = FlightFrames(70);
    hosttest::ScratchFolder folder;
    for (const SizeCase& size : {kSizes[0], kSizes[2]}) {
        SCOPED_TRACE(size.what);
        VideoSettings settings;
        settings.format = GetParam().format;
        settings.width = size.width;
        settings.height = size.height;
        const std::string path = folder / (std::string("flight.") + GetParam().name);
        std::string error;
        ASSERT_TRUE(WriteVideo(path, frames, BuiltInPalette(), settings, true, error)) << error;
        const auto video = DecodeVideo(path, error);
        ASSERT_TRUE(video) << error;
        EXPECT_EQ(video->codec, GetParam().codec);
        EXPECT_EQ(video->pixelFormat, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(video->width, size.width);
        EXPECT_EQ(video->height, size.height);
        EXPECT_EQ(av_cmp_q(video->frameRate, AVRational{70, 1}), 0);
        EXPECT_NEAR(video->seconds, 1.0, 0.002);
        ASSERT_EQ(video->frames.size(), frames.size());
        for (std::size_t n = 0; n < frames.size(); ++n) {
            SCOPED_TRACE(n);
            EXPECT_NEAR(video->times[n], static_cast<double>(n) / 70.0, 0.001);
            const Picture expected =
                ExpectedPicture(frames[n].data(), BuiltInPalette(), size.width, size.height);
            const double psnr = Psnr(video->frames[n], expected);
            EXPECT_GT(psnr, kMinPsnr);
        }
        // The threshold would catch a frame shown in another's place.
        const Picture later =
            ExpectedPicture(frames[40].data(), BuiltInPalette(), size.width, size.height);
        EXPECT_LT(Psnr(video->frames[30], later), kMinPsnr);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, LossyVideoTest,
                         testing::Values(LossyCase{VideoFormat::kMp4, "mp4", AV_CODEC_ID_H264},
                                         LossyCase{VideoFormat::kWebm, "webm", AV_CODEC_ID_VP9}),
                         [](const testing::TestParamInfo<LossyCase>& param) {
                             return std::string(param.param.name);
                         });

bool WriteToSink(ByteSink sink, VideoFormat format, std::string& error) {
    VideoSettings settings;
    settings.format = format;
    settings.width = 160;
    settings.height = 120;
    VideoWriter writer;
    bool ok = writer.Begin(sink, TestPalette(), settings, error);
    for (int n = 0; ok && n < 20; ++n) {
        ok = writer.AddFrame(TestFrame(n).data(), error);
    }
    return ok && writer.Finish(error);
}

// A sink that fails anywhere, from the first byte to the last, fails the
// video with one line naming the format, whichever call meets it.
TEST(VideoWriterTest, ReportsAFailingSink) {
    const std::pair<VideoFormat, std::string> formats[] = {{VideoFormat::kMp4, "MP4: cannot "},
                                                           {VideoFormat::kWebm, "WebM: cannot "},
                                                           {VideoFormat::kMkv, "MKV: cannot "}};
    for (const auto& [format, prefix] : formats) {
        std::string whole;
        std::string error;
        ASSERT_TRUE(WriteToSink(StringSink(whole), format, error)) << error;
        for (const std::size_t budget :
             {std::size_t{0}, std::size_t{10}, whole.size() / 2, whole.size() - 1}) {
            SCOPED_TRACE(prefix + std::to_string(budget));
            LimitedSink sink{budget};
            error.clear();
            EXPECT_FALSE(WriteToSink(sink.Sink(), format, error));
            EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
    }
}

// The boxes at the top level of an MP4, in order.
std::vector<std::string> TopBoxes(const std::string& bytes) {
    std::vector<std::string> boxes;
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        std::uint64_t size = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        }
        boxes.push_back(bytes.substr(at + 4, 4));
        if (size < 8) {
            break;
        }
        at += size;
    }
    return boxes;
}

// A file gets its index first (fast start: playable while it loads); without
// going back there is no index to move to the front: the MP4 is then
// fragmented. Both play every frame.
TEST(VideoWriterTest, Mp4FileStartsWithItsIndexAndStreamIsFragmented) {
    hosttest::ScratchFolder folder;
    VideoSettings settings;
    settings.width = 320;
    settings.height = 240;
    std::string error;
    const std::vector<std::vector<std::uint8_t>> frames = FlightFrames(30);
    for (const bool seekable : {true, false}) {
        SCOPED_TRACE(seekable ? "file" : "stream");
        const std::string path = folder / (seekable ? "file.mp4" : "stream.mp4");
        ASSERT_TRUE(WriteVideo(path, frames, BuiltInPalette(), settings, seekable, error)) << error;
        const std::string bytes = hosttest::ReadFile(path);
        EXPECT_EQ(bytes.find("moof") != std::string::npos, !seekable);
        const std::vector<std::string> boxes = TopBoxes(bytes);
        ASSERT_GE(boxes.size(), 3u);
        EXPECT_EQ(boxes[0], "ftyp");
        EXPECT_EQ(boxes[1], "moov");
        if (seekable) {
            EXPECT_EQ(std::vector<std::string>(boxes.begin() + 2, boxes.end()),
                      (std::vector<std::string>{"free", "mdat"}));
        }
        const auto video = DecodeVideo(path, error);
        ASSERT_TRUE(video) << error;
        EXPECT_EQ(video->frames.size(), frames.size());
    }
}

TEST(VideoWriterTest, RefusesSizesAndQualitiesOutOfRange) {
    struct Case {
        int width;
        int height;
        int quality;
        const char* says;
    };
    const Case cases[] = {{641, 480, 5, "the size must be even"},
                          {640, 480, -1, "an exact frame needs a size of 320K x 200K"},
                          {640, 402, -1, "an exact frame needs a size of 320K x 200K"},
                          {640, 31, 5, "the size must be even"},
                          {30, 480, 5, "the size must be even"},
                          {4098, 480, 5, "the size must be even"},
                          {640, 480, 0, "the quality must be 1 to 10"},
                          {640, 480, 11, "the quality must be 1 to 10"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " q" +
                     std::to_string(c.quality));
        std::string bytes;
        VideoSettings settings;
        settings.width = c.width;
        settings.height = c.height;
        settings.quality = c.quality < 0 ? kDefaultVideoQuality : c.quality;
        settings.exactFrame = c.quality < 0;
        VideoWriter writer;
        std::string error;
        EXPECT_FALSE(writer.Begin(StringSink(bytes), TestPalette(), settings, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_TRUE(bytes.empty());
        EXPECT_FALSE(writer.AddFrame(TestFrame(0).data(), error));
    }
}

// The window's recording: every frame handed over reaches the file, in
// order, through the encoding thread.
TEST(VideoRecordingTest, WritesEveryFrameInOrder) {
    hosttest::ScratchFolder folder;
    const std::string path = folder / "window.mkv";
    const VideoSettings settings = Mkv(320, 240);
    VideoRecording recording;
    std::string error;
    ASSERT_TRUE(recording.Begin(path, TestPalette(), settings, error)) << error;
    EXPECT_TRUE(recording.active());
    for (int n = 0; n < 12; ++n) {
        ASSERT_TRUE(recording.Add(TestFrame(n).data(), error)) << error;
    }
    EXPECT_FALSE(hosttest::FileExists(path));
    ASSERT_TRUE(recording.Finish(error)) << error;
    EXPECT_FALSE(recording.active());
    EXPECT_EQ(recording.frames(), 12);
    const auto video = DecodeVideo(path, error);
    ASSERT_TRUE(video) << error;
    ASSERT_EQ(video->frames.size(), 12u);
    for (int n = 0; n < 12; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(video->frames[n] ==
                    ExpectedPicture(TestFrame(n).data(), TestPalette(), 320, 240));
    }
    EXPECT_EQ(hosttest::ListFolder(folder.path()), std::vector<std::string>{"window.mkv"});
}

// Abandoned, empty or failed, a recording leaves nothing behind; a failure
// is one line naming the file.
TEST(VideoRecordingTest, LeavesNoFileUnlessFinishedWithFrames) {
    hosttest::ScratchFolder folder;
    VideoSettings settings;
    settings.width = 160;
    settings.height = 120;
    std::string error;
    {
        VideoRecording recording;
        ASSERT_TRUE(recording.Begin(folder / "abandoned.mp4", TestPalette(), settings, error));
        ASSERT_TRUE(recording.Add(TestFrame(0).data(), error));
        recording.Abandon();
        EXPECT_FALSE(recording.active());
    }
    {
        VideoRecording recording;
        ASSERT_TRUE(recording.Begin(folder / "empty.mp4", TestPalette(), settings, error));
        EXPECT_FALSE(recording.Finish(error));
        EXPECT_NE(error.find("no frames"), std::string::npos) << error;
    }
    {
        VideoRecording dropped;
        ASSERT_TRUE(dropped.Begin(folder / "dropped.mp4", TestPalette(), settings, error));
        ASSERT_TRUE(dropped.Add(TestFrame(0).data(), error));
    }
    EXPECT_TRUE(hosttest::ListFolder(folder.path()).empty());

    // A full device takes nothing: the failure shows at the latest when the
    // video is finished, and then frames are refused.
    VideoRecording full;
    bool ok = full.Begin("/dev/full", TestPalette(), settings, error);
    for (int n = 0; ok && n < 200; ++n) {
        ok = full.Add(TestFrame(n).data(), error);
    }
    if (ok) {
        ok = full.Finish(error);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.substr(0, 24), "cannot write '/dev/full'") << error;
}

// Memory running out on the encoding thread ends the recording with one
// line, as a full disk does, rather than the process. Here that thread can
// allocate nothing while it reports that /dev/full took no bytes.
TEST(VideoRecordingTest, EncodingThreadOutOfMemoryEndsTheRecording) {
    const VideoSettings settings = Mkv(320, 240);
    VideoRecording recording;
    std::string error;
    ASSERT_TRUE(recording.Begin("/dev/full", TestPalette(), settings, error)) << error;
    const std::vector<std::uint8_t> frame = TestFrame(0);
    hosttest::FailAllocationsOnOtherThreads(true);
    for (int n = 0; n < 20; ++n) {
        if (!recording.Add(frame.data(), error)) {
            break;
        }
    }
    // Waits for the encoding thread, which meets the full device on the way.
    const bool finished = recording.Finish(error);
    hosttest::FailAllocationsOnOtherThreads(false);
    EXPECT_FALSE(finished);
    EXPECT_EQ(error, "cannot write '/dev/full': out of memory");
    EXPECT_FALSE(recording.active());
}

TEST(VideoFormatTest, FollowsTheEndingOfTheName) {
    struct Case {
        const char* path;
        std::optional<VideoFormat> format;
    };
    const Case cases[] = {{"flight.mp4", VideoFormat::kMp4},
                          {"dir/Flight.MP4", VideoFormat::kMp4},
                          {"a.webm", VideoFormat::kWebm},
                          {"a.WebM", VideoFormat::kWebm},
                          {"exact.mkv", VideoFormat::kMkv},
                          {"a.mov", std::nullopt},
                          {"a.mp4.gif", std::nullopt},
                          {"mp4", std::nullopt},
                          {"a.mp", std::nullopt},
                          {"", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        VideoFormat format = VideoFormat::kWebm;
        EXPECT_EQ(VideoFormatForPath(c.path, format), c.format.has_value());
        if (c.format) {
            EXPECT_EQ(format, *c.format);
        }
    }
}

// The raw frames of a recording, frame `n`.
const std::uint8_t* RawFrame(const std::string& raw, long long n) {
    return reinterpret_cast<const std::uint8_t*>(raw.data()) + n * tv::kFrameBytes;
}

// `flyover record --video` beside the other outputs, in one run: the lossless
// video holds every recorded frame through the palette, exactly.
TEST(FlyoverVideoTest, RecordsEveryFrameBesideTheOtherOutputs) {
    hosttest::ScratchFolder folder;
    const hosttest::RunResult run =
        hosttest::Run({hosttest::FlyoverPath(), "record", "--seed", "3", "--frames", "40",
                       "--video", folder / "o.mkv", "--size", "400x240", "--raw", folder / "o.raw",
                       "--gif", folder / "o.gif", "--png", folder / "o.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("wrote " + (folder / "o.mkv") + " (40 frames, 0.57 s, 400x240)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(hosttest::ListFolder(folder.path()),
              (std::vector<std::string>{"o.gif", "o.mkv", "o.png", "o.raw"}));
    const std::string raw = hosttest::ReadFile(folder / "o.raw");
    std::string error;
    const auto video = DecodeVideo(folder / "o.mkv", error);
    ASSERT_TRUE(video) << error;
    ASSERT_EQ(video->frames.size(), 40u);
    for (int n = 0; n < 40; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(video->frames[n] ==
                    ExpectedPicture(RawFrame(raw, n), BuiltInPalette(), 400, 240));
    }
}

// `--video -` writes a stream in the format that --video-format names: the
// MP4 fragmented (its index cannot be patched in a pipe), each decoding to
// every frame of the flight, the lossless one exactly.
TEST(FlyoverVideoTest, StandardOutputTakesAStreamOfEachFormat) {
    hosttest::ScratchFolder folder;
    const std::vector<std::string> flight = {
        hosttest::FlyoverPath(), "record", "--seed", "3", "--frames", "30"};
    std::vector<std::string> rawRun = flight;
    rawRun.insert(rawRun.end(), {"--raw", folder / "o.raw"});
    ASSERT_EQ(hosttest::Run(rawRun).exitCode, 0);
    const std::string raw = hosttest::ReadFile(folder / "o.raw");
    struct Stream {
        const char* format;
        AVCodecID codec;
        std::string_view start;  // the container's first bytes
    };
    const Stream streams[] = {
        {"mp4", AV_CODEC_ID_H264, std::string_view("ftyp")},
        {"webm", AV_CODEC_ID_VP9, std::string_view("\x1a\x45\xdf\xa3", 4)},
        {"mkv", AV_CODEC_ID_FFV1, std::string_view("\x1a\x45\xdf\xa3", 4)},
    };
    for (const Stream& stream : streams) {
        SCOPED_TRACE(stream.format);
        std::vector<std::string> args = flight;
        args.insert(args.end(),
                    {"--video", "-", "--video-format", stream.format, "--size", "320x240"});
        const hosttest::RunResult run = hosttest::Run(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("wrote standard output (30 frames"), std::string::npos) << run.err;
        const std::size_t at = stream.format == std::string_view("mp4") ? 4 : 0;
        EXPECT_EQ(run.out.substr(at, stream.start.size()), stream.start);
        if (stream.format == std::string_view("mp4")) {
            EXPECT_NE(run.out.find("moof"), std::string::npos);
        }
        const std::string path = folder / (std::string("stream.") + stream.format);
        hosttest::WriteFile(path, run.out);
        std::string error;
        const auto video = DecodeVideo(path, error);
        ASSERT_TRUE(video) << error;
        EXPECT_EQ(video->codec, stream.codec);
        ASSERT_EQ(video->frames.size(), 30u);
        if (stream.codec == AV_CODEC_ID_FFV1) {
            for (int n = 0; n < 30; ++n) {
                SCOPED_TRACE(n);
                EXPECT_TRUE(video->frames[n] ==
                            ExpectedPicture(RawFrame(raw, n), BuiltInPalette(), 320, 240));
            }
        }
    }
}

// `--exact-frame` with `.mkv`: the frames of --raw, pixel for pixel, each a
// 2 x 2 block, no bars.
TEST(FlyoverVideoTest, ExactFrameVideoHoldsTheRawFramesPixelForPixel) {
    hosttest::ScratchFolder folder;
    const hosttest::RunResult run = hosttest::Run(
        {hosttest::FlyoverPath(), "record", "--seed", "3", "--frames", "12", "--video",
         folder / "e.mkv", "--size", "640x400", "--exact-frame", "--raw", folder / "e.raw"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string raw = hosttest::ReadFile(folder / "e.raw");
    std::string error;
    const auto video = DecodeVideo(folder / "e.mkv", error);
    ASSERT_TRUE(video) << error;
    ASSERT_EQ(video->frames.size(), 12u);
    for (int n = 0; n < 12; ++n) {
        SCOPED_TRACE(n);
        const std::uint8_t* frame = RawFrame(raw, n);
        Picture expected;
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 640; ++x) {
                const Rgb c = BuiltInPalette()[frame[(199 - y / 2) * 320 + x / 2]];
                expected.insert(expected.end(), {c.r, c.g, c.b});
            }
        }
        EXPECT_TRUE(video->frames[n] == expected);
    }
}

// A file that outgrows what the system allows fails like a full disk: one
// line, exit code 1, and neither the video nor the other outputs stay.
TEST(FlyoverVideoTest, WriteFailureLeavesNoFile) {
    hosttest::ScratchFolder folder;
    for (const char* name : {"o.mp4", "o.webm", "o.mkv"}) {
        SCOPED_TRACE(name);
        const hosttest::RunResult run =
            hosttest::Run({hosttest::FlyoverPath(), "record", "--seed", "3", "--frames", "140",
                           "--video", folder / name, "--png", folder / "o.png"},
                          {folder.path(), 8000});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find("': File too large"), std::string::npos) << run.err;
        EXPECT_TRUE(hosttest::ListFolder(folder.path()).empty());
    }
}

// Ctrl-C (or SIGTERM) during a recording finishes the video with the frames
// so far: MP4 with its index, the lossless MKV ending on the last frame.
TEST(FlyoverVideoTest, InterruptFinishesAPlayableVideo) {
    for (const char* name : {"o.mp4", "o.mkv"}) {
        SCOPED_TRACE(name);
        hosttest::ScratchFolder folder;
        hosttest::Child child({hosttest::FlyoverPath(), "record", "--seed", "5", "--frames",
                               "2000000000", "--video", folder / name, "--size", "320x240", "--raw",
                               folder / "o.raw"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (bool started = false; !started;) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the recording did not start";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (const std::string& file : hosttest::ListFolder(folder.path())) {
                std::error_code ignored;
                // The largest temporary is the raw frames'.
                if (file.rfind(".flyover-", 0) == 0 &&
                    std::filesystem::file_size(folder / file, ignored) >= 20 * 64000u) {
                    started = true;
                }
            }
        }
        ASSERT_EQ(kill(child.pid(), SIGINT), 0);
        const hosttest::RunResult run = child.Wait();
        EXPECT_EQ(run.exitCode, 130) << run.err;
        const std::size_t at = run.err.find("interrupted: kept the ");
        ASSERT_NE(at, std::string::npos) << run.err;
        const long long frames = std::stoll(run.err.substr(at + 22));
        const std::string raw = hosttest::ReadFile(folder / "o.raw");
        ASSERT_EQ(raw.size(), static_cast<std::size_t>(frames) * tv::kFrameBytes);
        std::string error;
        const auto video = DecodeVideo(folder / name, error);
        ASSERT_TRUE(video) << error;
        ASSERT_EQ(video->frames.size(), static_cast<std::size_t>(frames));
        EXPECT_NEAR(video->seconds, static_cast<double>(frames) / 70.0, 0.002);
        const Picture last = ExpectedPicture(RawFrame(raw, frames - 1), BuiltInPalette(), 320, 240);
        if (video->codec == AV_CODEC_ID_FFV1) {
            EXPECT_TRUE(video->frames.back() == last);
        } else {
            EXPECT_GT(Psnr(video->frames.back(), last), 30.0);
        }
    }
}

Command Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "flyover");
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// The video flags: what they give, and what they refuse with one line.
TEST(FlyoverVideoTest, CommandLineTakesSizeAndQualityAndRefusesNonsense) {
    const Command record =
        Parse({"record", "--video", "a.WEBM", "--size", "640x360", "--video-quality", "7"});
    ASSERT_TRUE(std::holds_alternative<RecordOptions>(record));
    const VideoSettings& video = std::get<RecordOptions>(record).video;
    EXPECT_EQ(video.format, VideoFormat::kWebm);
    EXPECT_EQ(video.width, 640);
    EXPECT_EQ(video.height, 360);
    EXPECT_EQ(video.quality, 7);
    // A stream's format is named; a file's ending may be named too, alike.
    for (const auto& [args, format] :
         {std::pair{std::vector<const char*>{"record", "--video", "-", "--video-format", "WEBM"},
                    VideoFormat::kWebm},
          std::pair{std::vector<const char*>{"record", "--video", "a.mkv", "--video-format", "mkv"},
                    VideoFormat::kMkv}}) {
        const Command stream = Parse(args);
        ASSERT_TRUE(std::holds_alternative<RecordOptions>(stream));
        EXPECT_EQ(std::get<RecordOptions>(stream).video.format, format);
    }
    const Command defaults = Parse({"demo", "--video", "d.mp4"});
    ASSERT_TRUE(std::holds_alternative<DemoOptions>(defaults));
    EXPECT_EQ(std::get<DemoOptions>(defaults).video.width, 1280);
    EXPECT_EQ(std::get<DemoOptions>(defaults).video.height, 960);
    EXPECT_EQ(std::get<DemoOptions>(defaults).video.quality, 5);
    // In the window --size is the window's size as well, so at least 160x120.
    const Command window = Parse({"--record-video", "mkv", "--size", "320X4096"});
    ASSERT_TRUE(std::holds_alternative<InteractiveOptions>(window));
    ASSERT_TRUE(std::get<InteractiveOptions>(window).recordVideo.has_value());
    EXPECT_EQ(std::get<InteractiveOptions>(window).recordVideo->format, VideoFormat::kMkv);
    EXPECT_EQ(std::get<InteractiveOptions>(window).recordVideo->height, 4096);
    EXPECT_FALSE(std::get<InteractiveOptions>(Parse({"--seed", "3"})).recordVideo.has_value());
    // --exact-frame: 320K x 200K, by default K = 4.
    struct Exact {
        std::vector<const char*> args;
        int width;
        int height;
    };
    const Exact exact[] = {
        {{"record", "--video", "e.mkv", "--exact-frame"}, 1280, 800},
        {{"demo", "--video", "e.mp4", "--exact-frame"}, 1280, 800},
        {{"record", "--video", "e.mkv", "--exact-frame", "--size", "320x200"}, 320, 200},
        {{"--record-video", "mkv", "--exact-frame"}, 1280, 800},
        {{"--record-video", "webm", "--exact-frame", "--size", "960x600"}, 960, 600}};
    for (const Exact& c : exact) {
        SCOPED_TRACE(c.args[0]);
        const Command command = Parse(c.args);
        const VideoSettings& settings = std::holds_alternative<RecordOptions>(command)
                                            ? std::get<RecordOptions>(command).video
                                        : std::holds_alternative<DemoOptions>(command)
                                            ? std::get<DemoOptions>(command).video
                                            : *std::get<InteractiveOptions>(command).recordVideo;
        EXPECT_TRUE(settings.exactFrame);
        EXPECT_EQ(settings.width, c.width);
        EXPECT_EQ(settings.height, c.height);
    }

    struct Bad {
        std::vector<const char*> args;
        const char* says;
    };
    const Bad cases[] = {
        {{"record", "--video", "a.avi"}, "--video 'a.avi' must end in .mp4"},
        {{"record", "--video", "a.mp4", "--size", "641x480"}, "--size must be WIDTHxHEIGHT"},
        {{"record", "--video", "a.mp4", "--size", "30x480"}, "--size must be WIDTHxHEIGHT"},
        {{"record", "--video", "a.mp4", "--size", "640x4098"}, "--size must be WIDTHxHEIGHT"},
        {{"record", "--video", "a.mp4", "--size", "640"}, "--size must be WIDTHxHEIGHT"},
        {{"record", "--video", "a.mp4", "--size", "+640x480"}, "--size must be WIDTHxHEIGHT"},
        {{"record", "--video", "a.mp4", "--video-quality", "0"}, "--video-quality must be"},
        {{"record", "--video", "a.mp4", "--video-quality", "11"}, "--video-quality must be"},
        {{"record", "--video", "a.mkv", "--video-quality", "5"}, "does not apply to .mkv"},
        {{"record", "--raw", "a.raw", "--size", "640x480"}, "--size needs --video"},
        {{"demo", "--video-quality", "5"}, "--video-quality needs --video"},
        {{"record", "--video", "a.mp4", "--raw", "./a.mp4"}, "--raw and --video name the same"},
        {{"--record-video", "avi"}, "--record-video must be mp4, webm or mkv, not 'avi'"},
        {{"--record-video", "mp4", "--size", "642x481"}, "--size must be WIDTHxHEIGHT, even"},
        {{"--video-quality", "5"}, "--video-quality needs --record-video"},
        {{"record", "--frames", "3"}, "give --gif, --png, --video, --raw or --state"},
        {{"record", "--video", "a.mkv", "--exact-frame", "--size", "640x480"},
         "--size with --exact-frame must be a whole multiple of 320x200"},
        {{"demo", "--video", "a.mp4", "--exact-frame", "--size", "640x200"},
         "--size with --exact-frame must be a whole multiple of 320x200"},
        {{"--record-video", "mkv", "--exact-frame", "--size", "640x480"},
         "--size with --exact-frame must be a whole multiple of 320x200"},
    };
    for (const Bad& c : cases) {
        std::string shown;
        for (const char* a : c.args) {
            shown += std::string(" ") + a;
        }
        SCOPED_TRACE(shown);
        const Command command = Parse(c.args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(command));
        const std::string& message = std::get<UsageError>(command).message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace flyover
