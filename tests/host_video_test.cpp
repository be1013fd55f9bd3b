// The video writer, checked by decoding its files with libavformat and
// libavcodec: the lossless format pixel for pixel against the frames through
// the palette, the lossy ones for frame count, size, rate and closeness.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/atomic_file.h"
#include "host/demo_flight.h"
#include "host/flight_script.h"
#include "host/flight_session.h"
#include "host/palette.h"
#include "host/video_recording.h"
#include "host/video_writer.h"
#include "host_test_support.h"

namespace flyover {
namespace {

using Picture = std::vector<std::uint8_t>;  // top-down RGB rows, 3 bytes a pixel

// Asymmetric in both directions and different for every frame number, so
// that a flip, a mirror or a mixed-up frame shows; it uses every index.
std::vector<std::uint8_t> TestFrame(int n) {
    std::vector<std::uint8_t> frame(tv::kFrameBytes);
    for (int row = 0; row < 200; ++row) {
        for (int x = 0; x < 320; ++x) {
            frame[row * 320 + x] =
                static_cast<std::uint8_t>(row * 7 + x * 3 + n * 11 + (x > row ? 1 : 0));
        }
    }
    return frame;
}

// 256 different colours, none of them black.
Palette TestPalette() {
    Palette p;
    for (int i = 0; i < 256; ++i) {
        p[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                static_cast<std::uint8_t>((i * 7 + 1) % 256)};
    }
    return p;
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

// What a video of `width` x `height` should show, computed apart from the
// writer: the largest centred 4:3 rectangle, each of its pixels the source
// pixel under its centre, black around it.
Picture ExpectedPicture(const std::uint8_t* frame, const Palette& palette, int width, int height) {
    int pictureWidth = width;
    int pictureHeight = height;
    if (width * 3 >= height * 4) {
        pictureWidth = static_cast<int>(std::lround(height * 4.0 / 3.0));
    } else {
        pictureHeight = static_cast<int>(std::lround(width * 3.0 / 4.0));
    }
    const int left = (width - pictureWidth) / 2;
    const int top = (height - pictureHeight) / 2;
    Picture picture(static_cast<std::size_t>(width) * height * 3, 0);
    for (int y = top; y < top + pictureHeight; ++y) {
        const int row = static_cast<int>(std::floor((y - top + 0.5) * 200.0 / pictureHeight));
        for (int x = left; x < left + pictureWidth; ++x) {
            const int column =
                static_cast<int>(std::floor((x - left + 0.5) * 320.0 / pictureWidth));
            // The buffer is bottom-up: picture row 0 is buffer row 199.
            const Rgb c = palette[frame[(199 - row) * 320 + column]];
            std::uint8_t* out = &picture[(static_cast<std::size_t>(y) * width + x) * 3];
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
        }
    }
    return picture;
}

double Psnr(const Picture& a, const Picture& b) {
    double squares = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        squares += d * d;
    }
    const double mse = squares / static_cast<double>(a.size());
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

struct DecodedVideo {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int pixelFormat = -1;
    int width = 0;
    int height = 0;
    AVRational frameRate{0, 1};
    double seconds = -1.0;      // the container's duration; below 0: unknown
    std::vector<double> times;  // each frame's presentation time, in seconds
    std::vector<Picture> frames;
};

// Decodes every frame of the file's video stream to RGB: YUV as the stream's
// BT.709 limited range, RGB as it is.
std::optional<DecodedVideo> DecodeVideo(const std::string& path, std::string& error) {
    AVFormatContext* container = nullptr;
    if (avformat_open_input(&container, path.c_str(), nullptr, nullptr) < 0) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    DecodedVideo video;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* converter = nullptr;
    bool ok = avformat_find_stream_info(container, nullptr) >= 0 && container->nb_streams == 1;
    const AVStream* stream = ok ? container->streams[0] : nullptr;
    const AVCodec* decoder = ok ? avcodec_find_decoder(stream->codecpar->codec_id) : nullptr;
    ok = decoder != nullptr;
    if (ok) {
        video.codec = stream->codecpar->codec_id;
        video.pixelFormat = stream->codecpar->format;
        video.width = stream->codecpar->width;
        video.height = stream->codecpar->height;
        video.frameRate = stream->avg_frame_rate;
        if (container->duration != AV_NOPTS_VALUE) {
            video.seconds = static_cast<double>(container->duration) / AV_TIME_BASE;
        }
        codec = avcodec_alloc_context3(decoder);
        ok = codec != nullptr && avcodec_parameters_to_context(codec, stream->codecpar) >= 0 &&
             avcodec_open2(codec, decoder, nullptr) >= 0;
    }
    const auto receive = [&]() {
        while (ok && avcodec_receive_frame(codec, frame) == 0) {
            const auto format = static_cast<AVPixelFormat>(frame->format);
            if (converter == nullptr) {
                converter = sws_getContext(frame->width, frame->height, format, frame->width,
                                           frame->height, AV_PIX_FMT_RGB24,
                                           SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND,
                                           nullptr, nullptr, nullptr);
                const int* matrix = sws_getCoefficients(SWS_CS_ITU709);
                if (converter == nullptr ||
                    (format == AV_PIX_FMT_YUV420P &&
                     sws_setColorspaceDetails(converter, matrix, 0, matrix, 1, 0, 1 << 16,
                                              1 << 16) < 0)) {
                    ok = false;
                    return;
                }
            }
            Picture rgb(static_cast<std::size_t>(frame->width) * frame->height * 3);
            std::uint8_t* planes[1] = {rgb.data()};
            const int pitches[1] = {frame->width * 3};
            sws_scale(converter, frame->data, frame->linesize, 0, frame->height, planes, pitches);
            video.frames.push_back(std::move(rgb));
            video.times.push_back(static_cast<double>(frame->best_effort_timestamp) *
                                  av_q2d(stream->time_base));
        }
    };
    while (ok && av_read_frame(container, packet) >= 0) {
        ok = avcodec_send_packet(codec, packet) >= 0;
        av_packet_unref(packet);
        receive();
    }
    if (ok) {
        avcodec_send_packet(codec, nullptr);
        receive();
    }
    sws_freeContext(converter);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&container);
    if (!ok) {
        error = "cannot decode " + path;
        return std::nullopt;
    }
    return video;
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
            VideoSettings settings;
            settings.format = VideoFormat::kMkv;
            settings.width = size.width;
            settings.height = size.height;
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

// A sink that takes `budget` bytes and then fails.
struct LimitedSink {
    std::size_t budget;

    ByteSink Sink() {
        return {this, [](void* context, const void*, std::size_t size) {
                    auto* self = static_cast<LimitedSink*>(context);
                    if (size > self->budget) {
                        return false;
                    }
                    self->budget -= size;
                    return true;
                }};
    }
};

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

// Without seeking there is no index to patch at the end: the MP4 is then
// fragmented, and still plays every frame.
TEST(VideoWriterTest, StreamedMp4IsFragmentedAndPlays) {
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
        EXPECT_EQ(hosttest::ReadFile(path).find("moof") != std::string::npos, !seekable);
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
        settings.quality = c.quality;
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
    VideoSettings settings;
    settings.format = VideoFormat::kMkv;
    settings.width = 320;
    settings.height = 240;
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

}  // namespace
}  // namespace flyover
