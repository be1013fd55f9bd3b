// `flyover --version`: the version on the first line, alone, as scripts read
// it (`flyover --version | cut -d' ' -f2`), then what this build has.
#include <string>

#include "cli/command_line.h"
#include "machine/machine.h"
#include "output/video_writer.h"

#if !defined(FLYOVER_VERSION) || !defined(FLYOVER_WINDOW_KIND)
#error "FLYOVER_VERSION and FLYOVER_WINDOW_KIND must come from the build"
#endif

namespace flyover {
namespace {

constexpr bool kVideoOutput = FLYOVER_VIDEO_OUTPUT != 0;

#if defined(_WIN32)
constexpr const char* kPngWriter = "Windows Imaging Component";
#else
constexpr const char* kPngWriter = "libpng";
#endif

// "avx2 (taken), sse2, scalar": fastest first; one the processor cannot run
// is said so.
std::string DrawPathsLine() {
    const std::string taken = DrawPathTaken();
    std::string line;
    for (const DrawPathFact& path : BuiltDrawPaths()) {
        line.append(line.empty() ? "" : ", ").append(path.name);
        if (path.name == taken) {
            line += " (taken)";
        } else if (!path.runsHere) {
            line += " (not on this processor)";
        }
    }
    return line;
}

std::string VideoLine() {
    if (!kVideoOutput) {
        return "none in this build";
    }
    std::string line;
    for (const VideoFormatFacts& facts : kVideoFormats) {
        line.append(line.empty() ? "" : ", ").append(facts.extension);
        line.append(" (").append(facts.kind).append(")");
    }
    return line;
}

}  // namespace

const char* VersionNumber() {
    return FLYOVER_VERSION;
}

std::string VersionText() {
    const std::string window = FLYOVER_WINDOW_KIND;
    std::string text = std::string("flyover ") + VersionNumber() + "\n";
    text += "draw paths: " + DrawPathsLine() + "\n";
    text += "video:      " + VideoLine() + "\n";
    text += "window:     " + (window.empty() ? std::string("none in this build") : window) + "\n";
    text += "pictures:   GIF, PNG (" + std::string(kPngWriter) + ")\n";
    return text;
}

}  // namespace flyover
