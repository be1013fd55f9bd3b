// Video output through FFmpeg's libraries, streamed frame by frame through a
// ByteSink: one frame per step, 70 frames a second, real time.
//
// The file name's ending picks container and codec (VideoFormatForPath, from
// the table kVideoFormats): .mp4 H.264 (plays in browsers and on phones),
// .webm VP9, both yuv420p in BT.709 limited range; .mkv FFV1 in Matroska,
// RGB, lossless: every pixel holds its palette colour exactly; a key frame
// every second.
//
// Picture: each frame buffer (320 x 200 palette indices, bottom-up, see
// picture/frame_image.h) is shown as the window shows it, at 4:3, as large as
// the video's width x height allows and centred, black bars filling the rest
// (picture/picture_rect.h), its pixels square (sample aspect 1:1). Pixels stay
// sharp: video pixel (x, y) of the picture's w x h rectangle shows source
// pixel (floor((x + 1/2) * 320 / w), floor((y + 1/2) * 200 / h)), the source
// pixel under its centre. With exactFrame the picture is the whole video,
// 320K x 200K, and its pixels are tagged 5:6, the source's own shape.
//
// Quality 1 (smallest) to 10 (best) sets the lossy encoders' constant-quality
// level; kDefaultVideoQuality suits sharing (the 10-second demo at 1280 x 960
// fits in 1 MB). The lossless format has no levels and ignores it.
//
// Begin writes the header, AddFrame turns one frame into the encoder's
// picture and hands it to a thread of the writer's own, which encodes it
// while the caller goes on (the encoders keep a few frames in flight, on
// threads of their own), Finish drains them and writes the index. A failure
// while encoding a frame is reported by the next AddFrame or by Finish;
// memory running out there is std::bad_alloc from that call, as it would be
// from the caller's own work. On a sink that seeks and reads back (a file)
// MP4 starts with its index ("fast start", so that a browser can play it
// while it loads: Finish moves the frames behind the index) and Matroska
// writes its duration and seek index; on one that cannot (a pipe) MP4 is
// written fragmented and Matroska without an index, both still playable.
// Each call returns false with `error` (one line) on failure, a sink failure
// included, and the writer is then spent; the bytes written so far are to be
// thrown away. A writer abandoned or destroyed without Finish frees
// everything and writes no more.
//
// The FFmpeg code is a part of its own (output/video_part.h), loaded at the
// first Begin, so that flyover starts without FFmpeg's libraries. A build
// without them (FLYOVER_VIDEO_OUTPUT 0) has a writer whose Begin fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "files/byte_sink.h"
#include "picture/palette.h"

namespace flyover {

enum class VideoFormat { kMp4, kWebm, kMkv };

// The facts of each format, in the order the help lists them: everything
// else (file endings, messages, the encoder's set-up) is derived from here.
struct VideoFormatFacts {
    VideoFormat format;
    std::string_view extension;  // "mp4": the ending without its dot
    const char* name;            // "MP4", to begin the writer's messages
    const char* kind;            // "H.264": what the ending gives, for messages
    const char* encoder;         // FFmpeg's encoder
    const char* muxer;           // FFmpeg's container
    bool lossless;               // RGB, every pixel its palette colour; no quality
                                 // levels. Else yuv420p, BT.709 limited range
};

inline constexpr VideoFormatFacts kVideoFormats[] = {
    {VideoFormat::kMp4, "mp4", "MP4", "H.264", "libx264", "mp4", false},
    {VideoFormat::kWebm, "webm", "WebM", "VP9", "libvpx-vp9", "webm", false},
    {VideoFormat::kMkv, "mkv", "MKV", "lossless", "ffv1", "matroska", true},
};

constexpr const VideoFormatFacts& FactsOf(VideoFormat format) {
    for (const VideoFormatFacts& facts : kVideoFormats) {
        if (facts.format == format) {
            return facts;
        }
    }
    return kVideoFormats[0];
}

// The format that the ending of `path` names (case-insensitive); false for
// any other ending.
inline bool VideoFormatForPath(std::string_view path, VideoFormat& format) {
    for (const VideoFormatFacts& facts : kVideoFormats) {
        const std::string_view ending = facts.extension;
        if (path.size() <= ending.size() + 1 || path[path.size() - ending.size() - 1] != '.') {
            continue;
        }
        const std::string_view tail = path.substr(path.size() - ending.size());
        bool same = true;
        for (std::size_t i = 0; i < ending.size(); ++i) {
            const char c =
                tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] + 32) : tail[i];
            same = same && c == ending[i];
        }
        if (same) {
            format = facts.format;
            return true;
        }
    }
    return false;
}

// "mp4, webm or mkv"; with `kinds`, ".mp4 (H.264), .webm (VP9) or .mkv
// (lossless)": the endings, for messages.
inline std::string VideoEndings(bool kinds) {
    std::string out;
    for (std::size_t i = 0; i < std::size(kVideoFormats); ++i) {
        const VideoFormatFacts& facts = kVideoFormats[i];
        out += i == 0 ? "" : i + 1 == std::size(kVideoFormats) ? " or " : ", ";
        if (kinds) {
            out.append(".").append(facts.extension).append(" (").append(facts.kind).append(")");
        } else {
            out.append(facts.extension);
        }
    }
    return out;
}

inline constexpr int kVideoFramesPerSecond = 70;
inline constexpr int kMinVideoQuality = 1;
inline constexpr int kMaxVideoQuality = 10;
inline constexpr int kDefaultVideoQuality = 5;
// Sizes are even (4:2:0 video halves both) and from 32 to 4096.
inline constexpr int kMinVideoSide = 32;
inline constexpr int kMaxVideoSide = 4096;
inline constexpr int kDefaultVideoWidth = 1280;
inline constexpr int kDefaultVideoHeight = 960;

struct VideoSettings {
    VideoFormat format = VideoFormat::kMp4;
    int width = kDefaultVideoWidth;
    int height = kDefaultVideoHeight;
    int quality = kDefaultVideoQuality;
    // The frame as the module draws it: the size 320K x 200K, each source
    // pixel a K x K block, no bars, tagged with pixels of 5:6 so that players
    // show it at 4:3.
    bool exactFrame = false;
};

// Whether `width` x `height` is 320K x 200K for a whole K, as an exact frame
// needs.
constexpr bool IsExactFrameSize(int width, int height) {
    return width > 0 && width % 320 == 0 && height == width / 320 * 200;
}

class VideoWriter {
  public:
    VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;
    ~VideoWriter();

    bool Begin(ByteSink sink, const Palette& palette, const VideoSettings& settings,
               std::string& error);
    bool AddFrame(const std::uint8_t* frame, std::string& error);
    bool Finish(std::string& error);
    // Stops the encoder and frees it without writing more.
    void Abandon();

    std::int64_t frameCount() const { return frameCount_; }

    struct Encoder;

  private:
    // The encoder may live in the video part (output/video_part.h), which
    // frees it too.
    struct EncoderDeleter {
        void operator()(Encoder* encoder) const;
    };
    std::unique_ptr<Encoder, EncoderDeleter> encoder_;
    std::int64_t frameCount_ = 0;
};

}  // namespace flyover
