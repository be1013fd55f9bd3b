// Interactive mode: the fly-over in a window, steered from the keyboard and
// the mouse. RunInteractive returns the process exit code: 0 when the user
// closes the window, 2 when the module cannot be loaded, 1 when the window
// cannot be opened or another failure stops it (one line on stderr).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "output/video_writer.h"

namespace flyover {

struct InteractiveOptions {
    std::optional<std::uint32_t> seed;       // construction time; nullopt: the real clock
    std::optional<std::string> modulePath;   // nullopt: the module beside the executable
    std::optional<std::string> palettePath;  // nullopt: the built-in palette
    // `flyover play FILE`: the flight script to play, then fly on.
    std::optional<std::string> playPath;
    int width = 0;  // the window's size (from --size); 0: a size that fits the screen
    int height = 0;
    bool fullscreen = false;
    std::optional<std::string> outputDir;  // nullopt: output_folder.h's default
    // F12's picture: 4:3 as shown, or the exact frame; enlarged `scale` times.
    int scale = 1;
    bool exactFrame = false;
    bool quiet = false;  // no messages but errors
    // When set, R records the flight as a video too, in this format and
    // size, beside the flight script and with the same name.
    std::optional<VideoSettings> recordVideo;
    // --record-video, --size and --video-quality as given, which the command
    // line turns into `recordVideo` (and --size into the window's size).
    std::optional<std::string> recordVideoFormat;
    std::optional<std::string> videoSize;
    std::optional<std::int64_t> videoQuality;
    // For tests, not in the help: on every pause, the frame on show is
    // written here (64000 bytes in buffer order, as `record --raw` writes).
    std::optional<std::string> dumpFrameOnPause;
};

int RunInteractive(const InteractiveOptions& options);

}  // namespace flyover
