// Headless recording: a flight rendered without any window into a GIF, a PNG
// of its last frame, raw frames, a video (host/output/video_writer.h) and / or
// the flight state after the last step (host/output/state_writer.h).
//
// Per frame: Render, record the frame, then Step with that frame's line of
// the flight script (keys held during the step), idle once the script is
// exhausted; a new-landscape line starts the view again instead of a Step.
// A script with a start marker is recorded from the marker on (the lines
// before it are flown unrecorded) and, without --frames, up to the frame
// after its last step. Outputs are written atomically and together
// (host/files/atomic_file.h): after any failure every file is as it was.
// SIGINT / SIGTERM / SIGHUP stop the flight between frames; the outputs are
// then finished with the frames recorded so far and the exit code is 128 plus
// the signal (130 / 143 / 129; see console/console.h). Other exit codes: 0 done,
// 1 a file could not be read or written or the script is bad, 2 the module
// cannot be loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "output/video_writer.h"

namespace flyover {

// Frames `first` to `last`, counted from 0.
struct FrameRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

struct RecordOptions {
    std::optional<std::uint32_t> seed;      // construction time; nullopt: the real clock
    std::optional<std::int64_t> frames;     // nullopt: the script's length, 700 without one
    std::optional<std::string> scriptPath;  // nullopt: every frame idle
    std::optional<std::string> gifPath;
    std::optional<std::string> pngPath;
    std::optional<std::string> rawPath;
    std::optional<std::string> statePath;
    int scale = 1;            // GIF and PNG, 1 ... 8
    bool exactFrame = false;  // GIF and PNG 320 x 200 (times scale), not 4:3
    // --at: frames 0 ... at are flown, the outputs get frame `at` alone.
    std::optional<std::int64_t> at;
    // Numbered PNGs instead of the last frame: the frames of pngFrames (all
    // without it), every pngEvery-th of them from its first.
    std::optional<std::int64_t> pngEvery;
    std::optional<FrameRange> pngFrames;
    bool quiet = false;
    std::optional<std::string> videoPath;
    VideoSettings video;  // the format follows videoPath's ending, or videoFormat
    // --video-format as given: the format of a video on standard output.
    std::optional<std::string> videoFormat;
    bool force = false;  // binary outputs to a terminal all the same
    // --size and --video-quality as given, which the command line turns
    // into `video`.
    std::optional<std::string> videoSize;
    std::optional<std::int64_t> videoQuality;
    std::optional<std::string> modulePath;
    std::optional<std::string> palettePath;
    // A script in memory instead of scriptPath (the built-in demo flight).
    const std::string* scriptText = nullptr;
    std::string scriptName;
};

int RunRecord(const RecordOptions& given);

// The outputs are record's; without any, flyover.gif and flyover.png. The
// command line puts relative names inside outputDir.
struct DemoOptions {
    std::optional<std::uint32_t> seed;
    std::optional<std::string> modulePath;
    std::optional<std::string> palettePath;
    int scale = 1;
    bool exactFrame = false;
    bool quiet = false;
    bool force = false;
    std::optional<std::string> gifPath;
    std::optional<std::string> pngPath;
    std::optional<std::string> rawPath;
    std::optional<std::string> statePath;
    std::optional<std::string> videoPath;
    VideoSettings video;
    std::optional<std::string> videoFormat;
    std::optional<std::string> videoSize;
    std::optional<std::int64_t> videoQuality;
    std::optional<std::string> outputDir;  // created when missing
};

inline constexpr const char* kDemoGifName = "flyover.gif";
inline constexpr const char* kDemoPngName = "flyover.png";

// The built-in demo flight to the outputs given, after creating outputDir;
// says where they are, by their whole names.
int RunDemo(const DemoOptions& options);

}  // namespace flyover
