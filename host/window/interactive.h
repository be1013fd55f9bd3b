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
    // F12's picture: 4:3 as shown, or the exact frame; enlarged `scale` times.
    int scale = 1;
    bool exactFrame = false;
    bool quiet = false;  // no messages but errors
    // When set, R records the flight as a video too, in this format and
    // size, beside the flight script and with the same name.
    std::optional<VideoSettings> recordVideo;
    // --record-video, --size and --video-quality as given, which the command
    // line turns into `recordVideo`.
    std::optional<std::string> recordVideoFormat;
    std::optional<std::string> videoSize;
    std::optional<std::int64_t> videoQuality;
    // For tests, not in the help: on every pause, the frame on show is
    // written here (64000 bytes in buffer order, as `record --raw` writes).
    std::optional<std::string> dumpFrameOnPause;
};

int RunInteractive(const InteractiveOptions& options);

}  // namespace flyover
