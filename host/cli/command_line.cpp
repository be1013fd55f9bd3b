#include "cli/command_line.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <span>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <variant>

#include "cli/help_text.h"
#include "console/messages.h"
#include "output/video_writer.h"
#include "text/text_scanner.h"
#include "window/key_bindings.h"

namespace flyover {
namespace {

#if !defined(FLYOVER_VERSION)
#error "FLYOVER_VERSION must be the project's version"
#endif

constexpr std::uint64_t kMaxSeed = 4294967295u;
constexpr std::uint64_t kMaxFrames = 2147483647u;
constexpr std::uint64_t kMaxFrameNumber = kMaxFrames - 1;
constexpr int kMaxScale = 8;

#if !defined(FLYOVER_IMAGE_OUTPUT)
#error "FLYOVER_IMAGE_OUTPUT must say whether this build has the GIF and PNG writers"
#endif
// Builds without image writers record raw frames and states only.
constexpr bool kImageOutput = FLYOVER_IMAGE_OUTPUT != 0;
#if !defined(FLYOVER_VIDEO_OUTPUT)
#error "FLYOVER_VIDEO_OUTPUT must say whether this build has the video writer"
#endif
// Builds without FFmpeg's libraries (the Windows one) refuse the video flags.
constexpr bool kVideoOutput = FLYOVER_VIDEO_OUTPUT != 0;

// What a command or a flag needs of the build: without it, the flag is
// refused and left out of the help, the command left out of the help (and
// refused where its row says so).
enum class Needs {
    kNothing,
    kImages,  // the GIF and PNG writers
    kVideo,   // the video writer
};

constexpr bool BuildHas(Needs needs) {
    return needs == Needs::kImages ? kImageOutput : needs == Needs::kVideo ? kVideoOutput : true;
}

// Where a flag's value goes in its command's options. A bool is a switch,
// which takes no value.
template <class Options>
using FlagField =
    std::variant<std::optional<std::uint32_t> Options::*, std::optional<std::int64_t> Options::*,
                 std::int64_t Options::*, int Options::*, std::optional<std::string> Options::*,
                 bool Options::*, std::optional<FrameRange> Options::*>;

template <class Options>
struct Flag {
    std::string_view name;
    FlagField<Options> field;
    std::uint64_t low = 0;  // numbers only: the range allowed
    std::uint64_t high = 0;
    Needs needs = Needs::kNothing;
    // Where the build has no image writers: accepted, so that command lines
    // work with every build, but changes nothing and is left out of the help.
    bool inertWithoutImages = false;
    bool hidden = false;  // for tests: never in the help
};

// What the help says of a flag: its value's name (empty for a switch), and
// what it means (null for the flags that the command's own description
// explains), or a function that writes it with the keys and video formats
// from their tables.
struct FlagHelp {
    std::string_view name;
    std::string_view value;
    const char* meaning;
    std::string (*writeMeaning)() = nullptr;
};

std::string MeaningOf(const FlagHelp& help) {
    return help.writeMeaning != nullptr ? help.writeMeaning()
           : help.meaning != nullptr    ? std::string(help.meaning)
                                        : std::string();
}

std::string KeyInHelp(KeyAction action) {
    return KeyLabel(action, kShownInHelp);
}

std::string LosslessEnding() {
    for (const VideoFormatFacts& facts : kVideoFormats) {
        if (facts.lossless) {
            return "." + std::string(facts.extension);
        }
    }
    return "";
}

// In the order of the help's options section.
constexpr FlagHelp kFlagHelp[] = {
    {"--seed", "N",
     "the calendar time (0 to 4294967295) that picks the landscape\n"
     "and its colours; default: the real time (demo: 1)"},
    {"--frames", "N",
     "frames to record (1 to 2147483647); default: the script's\n"
     "length, or 700 (10 s at 70 steps a second) without a script;\n"
     "bench: 700"},
    {"--script", "FILE",
     "a flight script, one line per frame: 'TURN SPEED [KEYS]' (two\n"
     "32-bit integers, KEYS letters of L R U D or '-'), 'idle', or\n"
     "'new' (a new landscape); with a 'start' line, frames are\n"
     "recorded from there to the frame after the last step; blank\n"
     "and '#' lines are skipped; after its end, frames are idle; a\n"
     "'# seed N' line before the first step is the seed when no\n"
     "--seed is given (see docs/flight-script.md)"},
    {"--at", "N",
     "fly frames 0 to N and write frame N alone (frames count from\n"
     "0; N up to 2147483646); not with --frames, --png-every or\n"
     "--png-frames"},
    {"--scale", "K",
     "enlarge saved pictures (GIF, PNG, F12) K times (1 to 8), to\n"
     "320K x 240K: the window's 4:3 shape, each pixel a block;\n"
     "default 1"},
    {"--exact-frame", "",
     "save pictures as the module draws the frame: 320 x 200 (times\n"
     "--scale), square pixels, instead of the window's 4:3 shape;\n"
     "a video then is 320K x 200K, each pixel a K x K block, no bars\n"
     "(--size a whole multiple of 320x200; default 1280x800)"},
    {"--png-every", "K",
     "with --png, write every K-th frame (K 1 to 2147483647) as a\n"
     "PNG of its own, named after --png with its frame number (from\n"
     "0, at least 6 digits): o.png and K 10 give o-000000.png,\n"
     "o-000010.png, ..."},
    {"--png-frames", "A-B",
     "with --png, write frames A to B (from 0) as numbered PNGs, as\n"
     "--png-every does (with it, every K-th from A); without\n"
     "--frames the flight ends at frame B"},
    {"--module", "PATH", "the terrain module; default: the one beside flyover"},
    {"--palette", "FILE", "a GIMP .gpl or JASC .pal palette; default: the built-in one"},
    {"--state", "FILE",
     "write the camera and flight state after the last step as\n"
     "text lines: posX, posY, heading, turnRate, speed, thrust (each\n"
     "float as a hex float, then its decimal in brackets),\n"
     "paletteBase"},
    {"--video", "FILE",
     "write a video, every step a frame, 70 frames a second; the\n"
     "ending picks the kind: .mp4 (H.264, lossy, for sharing), .webm\n"
     "(VP9, lossy) or .mkv (FFV1, lossless: every pixel its palette\n"
     "colour)"},
    {"--size", "WxH",
     "a video's size, even, 32 to 4096 each way; default 1280x960;\n"
     "the picture keeps its 4:3 shape, black bars fill the rest.\n"
     "The window's size, 160x120 to 16384x16384 (and its videos',\n"
     "with --record-video); default: a multiple of 320x240 that\n"
     "fits the screen"},
    {"--fullscreen", "", nullptr,
     [] { return "start full screen (" + KeyInHelp(KeyAction::kFullscreen) + " leaves it)"; }},
    {"--output-dir", "DIR", nullptr,
     [] {
         return "where " + KeyInHelp(KeyAction::kScreenshot) + " and " +
                KeyInHelp(KeyAction::kRecord) +
                " save; default: the Pictures folder of the XDG\n"
                "user dirs (XDG_PICTURES_DIR) when it exists, else the current\n"
                "folder";
     }},
    {"--video-quality", "Q", nullptr,
     [] {
         return "the video's quality, 1 (smallest) to 10 (best), default 5;\n"
                "each step costs about 1.4 times the bytes; not for the\n"
                "lossless " +
                LosslessEnding();
     }},
    {"--record-video", "FORMAT", nullptr,
     [] {
         return "the window's " + KeyInHelp(KeyAction::kRecord) +
                " records a video too: " + VideoEndings(false) +
                ", beside\n"
                "the flight script and with its name";
     }},
    {"--quiet", "", "print nothing but errors: no 'wrote ...' lines, no progress\nbar"},
    {"--gif", "FILE", nullptr},
    {"--png", "FILE", nullptr},
    {"--raw", "FILE", nullptr},
    {"--dump-frame-on-pause", "FILE", nullptr},
};

constexpr FlagHelp kHelpFlagHelp = {"-h, --help", "", "show the command's help and exit"};

constexpr const FlagHelp* FindFlagHelp(std::string_view name) {
    for (const FlagHelp& help : kFlagHelp) {
        if (help.name == name) {
            return &help;
        }
    }
    return nullptr;
}

constexpr Flag<InteractiveOptions> kInteractiveFlags[] = {
    {.name = "--seed", .field = &InteractiveOptions::seed, .high = kMaxSeed},
    {.name = "--module", .field = &InteractiveOptions::modulePath},
    {.name = "--palette", .field = &InteractiveOptions::palettePath},
    {.name = "--scale", .field = &InteractiveOptions::scale, .low = 1, .high = kMaxScale},
    {.name = "--exact-frame", .field = &InteractiveOptions::exactFrame},
    {.name = "--record-video",
     .field = &InteractiveOptions::recordVideoFormat,
     .needs = Needs::kVideo},
    {.name = "--video-quality",
     .field = &InteractiveOptions::videoQuality,
     .low = kMinVideoQuality,
     .high = kMaxVideoQuality,
     .needs = Needs::kVideo},
    // The window's size, and that of the videos it records.
    {.name = "--size", .field = &InteractiveOptions::videoSize},
    {.name = "--fullscreen", .field = &InteractiveOptions::fullscreen},
    {.name = "--output-dir", .field = &InteractiveOptions::outputDir},
    {.name = "--quiet", .field = &InteractiveOptions::quiet},
    {.name = "--dump-frame-on-pause",
     .field = &InteractiveOptions::dumpFrameOnPause,
     .hidden = true},
};

constexpr Flag<RecordOptions> kRecordFlags[] = {
    {.name = "--seed", .field = &RecordOptions::seed, .high = kMaxSeed},
    {.name = "--frames", .field = &RecordOptions::frames, .low = 1, .high = kMaxFrames},
    {.name = "--script", .field = &RecordOptions::scriptPath},
    {.name = "--at", .field = &RecordOptions::at, .high = kMaxFrameNumber},
    {.name = "--gif", .field = &RecordOptions::gifPath, .needs = Needs::kImages},
    {.name = "--png", .field = &RecordOptions::pngPath, .needs = Needs::kImages},
    {.name = "--png-every",
     .field = &RecordOptions::pngEvery,
     .low = 1,
     .high = kMaxFrames,
     .needs = Needs::kImages},
    {.name = "--png-frames",
     .field = &RecordOptions::pngFrames,
     .high = kMaxFrameNumber,
     .needs = Needs::kImages},
    {.name = "--raw", .field = &RecordOptions::rawPath},
    {.name = "--state", .field = &RecordOptions::statePath},
    {.name = "--video", .field = &RecordOptions::videoPath, .needs = Needs::kVideo},
    {.name = "--size", .field = &RecordOptions::videoSize, .needs = Needs::kVideo},
    {.name = "--video-quality",
     .field = &RecordOptions::videoQuality,
     .low = kMinVideoQuality,
     .high = kMaxVideoQuality,
     .needs = Needs::kVideo},
    {.name = "--scale",
     .field = &RecordOptions::scale,
     .low = 1,
     .high = kMaxScale,
     .inertWithoutImages = true},
    {.name = "--exact-frame", .field = &RecordOptions::exactFrame, .inertWithoutImages = true},
    {.name = "--module", .field = &RecordOptions::modulePath},
    {.name = "--palette", .field = &RecordOptions::palettePath, .inertWithoutImages = true},
    {.name = "--quiet", .field = &RecordOptions::quiet},
};

constexpr Flag<BenchOptions> kBenchFlags[] = {
    {.name = "--frames",
     .field = &BenchOptions::frames,
     .low = 1,
     .high = static_cast<std::uint64_t>(kMaxBenchFrames)},
    {.name = "--seed", .field = &BenchOptions::seed, .high = kMaxSeed},
    {.name = "--module", .field = &BenchOptions::modulePath},
    {.name = "--quiet", .field = &BenchOptions::quiet},
};

constexpr Flag<DemoOptions> kDemoFlags[] = {
    {.name = "--seed", .field = &DemoOptions::seed, .high = kMaxSeed},
    {.name = "--scale", .field = &DemoOptions::scale, .low = 1, .high = kMaxScale},
    {.name = "--exact-frame", .field = &DemoOptions::exactFrame},
    {.name = "--module", .field = &DemoOptions::modulePath},
    {.name = "--palette", .field = &DemoOptions::palettePath},
    {.name = "--video", .field = &DemoOptions::videoPath, .needs = Needs::kVideo},
    {.name = "--size", .field = &DemoOptions::videoSize, .needs = Needs::kVideo},
    {.name = "--video-quality",
     .field = &DemoOptions::videoQuality,
     .low = kMinVideoQuality,
     .high = kMaxVideoQuality,
     .needs = Needs::kVideo},
    {.name = "--quiet", .field = &DemoOptions::quiet},
};

constexpr Flag<PaletteOptions> kPaletteFlags[] = {
    {.name = "--seed", .field = &PaletteOptions::seed, .high = kMaxSeed},
    {.name = "--module", .field = &PaletteOptions::modulePath},
    {.name = "--quiet", .field = &PaletteOptions::quiet},
};

// Whether two paths name one file: the same text, the same place once "." and
// ".." and symbolic links are resolved (the file need not exist yet), or two
// links to one existing file. A device such as /dev/null, written in place and
// never replaced, may take two outputs under two names.
bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    if (a == "-" || b == "-") {
        return false;
    }
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_character_file(a, error) && fs::is_character_file(b, error)) {
        return false;
    }
    if (fs::equivalent(a, b, error) && !error) {
        return true;
    }
    std::error_code errorA;
    std::error_code errorB;
    const fs::path placeA = fs::weakly_canonical(fs::absolute(a, errorA), errorA);
    const fs::path placeB = fs::weakly_canonical(fs::absolute(b, errorB), errorB);
    return !errorA && !errorB && placeA == placeB;
}

// The number type that a flag's field holds.
template <class T>
struct ValueOf {
    using type = T;
};
template <class T>
struct ValueOf<std::optional<T>> {
    using type = T;
};

bool IsHelpFlag(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

// Reads one command's flags by its table. Written here rather than taken
// from a parsing library (CLI11 was weighed): every fault must stay one line
// in flyover's own words with the command's "(see '... --help')" pointer,
// numbers plain decimal digits whose range the message states, a flag given
// twice refused, and --flag=VALUE and "--flag VALUE" alike; the help, the
// manual page and the completion are written from the same table in layouts
// of our own, which such a library would not produce.
template <class Options>
class FlagParser {
  public:
    FlagParser(std::string command, std::span<const Flag<Options>> flags)
        : command_(std::move(command)), flags_(flags) {}

    // Every argument from `first` on: "--flag VALUE", "--flag=VALUE" or a
    // switch, each flag at most once. False with error() set at the first
    // fault; false with helpAsked() when -h or --help comes first.
    bool Parse(int argc, const char* const* argv, int first, Options& options) {
        for (int next = first; next < argc && error_.empty();) {
            const std::string_view arg = argv[next++];
            if (IsHelpFlag(arg)) {
                helpAsked_ = true;
                return false;
            }
            if (arg.size() < 3 || arg.substr(0, 2) != "--") {
                return Fail("unexpected argument " + QuotedName(arg));
            }
            const std::size_t equals = arg.find('=');
            const std::string name(arg.substr(0, equals));
            const Flag<Options>* flag = Find(name);
            if (flag == nullptr) {
                return Fail("unknown flag " + QuotedName(name));
            }
            if (!seen_.insert(name).second) {
                return Fail(name + " given twice");
            }
            if (!BuildHas(flag->needs)) {
                return Fail(name + " is not available in this build of flyover");
            }
            if (const auto* toggle = std::get_if<bool Options::*>(&flag->field)) {
                if (equals != std::string_view::npos) {
                    return Fail(name + " takes no value");
                }
                options.** toggle = true;
                continue;
            }
            std::string value;
            if (equals != std::string_view::npos) {
                value = std::string(arg.substr(equals + 1));
            } else if (next < argc && std::string_view(argv[next]).substr(0, 2) != "--") {
                value = argv[next++];
            } else {
                return Fail(name + " needs a value");
            }
            Apply(*flag, value, options);
        }
        return error_.empty();
    }

    bool Fail(const std::string& what) {
        if (error_.empty()) {
            error_ = command_ + ": " + what + " (see '" + command_ + " --help')";
        }
        return false;
    }

    const std::string& error() const { return error_; }
    bool helpAsked() const { return helpAsked_; }

  private:
    const Flag<Options>* Find(std::string_view name) const {
        for (const Flag<Options>& flag : flags_) {
            if (flag.name == name) {
                return &flag;
            }
        }
        return nullptr;
    }

    bool NumberFault(const Flag<Options>& flag, const std::string& value) {
        return Fail(std::string(flag.name) + " must be a whole number from " +
                    std::to_string(flag.low) + " to " + std::to_string(flag.high) + ", not " +
                    QuotedName(value));
    }

    // Plain decimal digits in the flag's range; more than 20 characters is
    // never a number here, whatever its leading zeros.
    static bool InRange(const Flag<Options>& flag, std::string_view value, std::uint64_t& out) {
        return value.size() <= 20 && ParseUnsigned(value, flag.high, out) == Decimal::kOk &&
               out >= flag.low;
    }

    void Apply(const Flag<Options>& flag, const std::string& value, Options& options) {
        std::visit(
            [&](auto field) {
                auto& target = options.*field;
                using Target = std::decay_t<decltype(target)>;
                if constexpr (std::is_same_v<Target, bool>) {
                    // Switches are handled before a value is read.
                } else if constexpr (std::is_same_v<Target, std::optional<std::string>>) {
                    if (value.empty()) {
                        Fail(std::string(flag.name) + " needs a file name, not an empty one");
                    } else {
                        target = value;
                    }
                } else if constexpr (std::is_same_v<Target, std::optional<FrameRange>>) {
                    // A-B: two frame numbers in the flag's range, A not above B.
                    const std::size_t dash = value.find('-');
                    std::uint64_t first = 0;
                    std::uint64_t last = 0;
                    if (dash == std::string::npos ||
                        !InRange(flag, std::string_view(value).substr(0, dash), first) ||
                        !InRange(flag, std::string_view(value).substr(dash + 1), last) ||
                        first > last) {
                        Fail(std::string(flag.name) + " must be two frame numbers A-B from " +
                             std::to_string(flag.low) + " to " + std::to_string(flag.high) +
                             ", A not above B, not " + QuotedName(value));
                    } else {
                        target = FrameRange{static_cast<std::int64_t>(first),
                                            static_cast<std::int64_t>(last)};
                    }
                } else {
                    std::uint64_t number = 0;
                    if (!InRange(flag, value, number)) {
                        NumberFault(flag, value);
                    } else {
                        target = static_cast<typename ValueOf<Target>::type>(number);
                    }
                }
            },
            flag.field);
    }

    std::string command_;
    std::span<const Flag<Options>> flags_;
    std::set<std::string> seen_;
    std::string error_;
    bool helpAsked_ = false;
};

// The sides that a WxH value may take.
struct SizeLimits {
    std::uint64_t minWidth;
    std::uint64_t minHeight;
    std::uint64_t max;
    bool even;  // 4:2:0 video halves both sides
};
constexpr SizeLimits kVideoSizes{kMinVideoSide, kMinVideoSide, kMaxVideoSide, true};
constexpr SizeLimits kWindowSizes{160, 120, 16384, false};

// "WxH" (or "WXH"): two plain decimal numbers within `limits`.
bool ParseSize(std::string_view text, const SizeLimits& limits, int& width, int& height) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) {
        return false;
    }
    std::uint64_t w = 0;
    std::uint64_t h = 0;
    const auto side = [&limits](std::uint64_t v, std::uint64_t min) {
        return v >= min && (!limits.even || v % 2 == 0);
    };
    if (ParseUnsigned(text.substr(0, x), limits.max, w) != Decimal::kOk ||
        ParseUnsigned(text.substr(x + 1), limits.max, h) != Decimal::kOk ||
        !side(w, limits.minWidth) || !side(h, limits.minHeight)) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Turns --size and --video-quality into `settings` for the video that
// `what` (the flag that asks for it) names; `format` is that video's. False
// after reporting a fault to `parser`.
template <class Options>
bool MakeVideoSettings(FlagParser<Options>& parser, const char* what, bool wanted,
                       VideoFormat format, const std::optional<std::string>& size,
                       const std::optional<std::int64_t>& quality, VideoSettings& settings) {
    if (!wanted) {
        if (size || quality) {
            return parser.Fail(std::string(size ? "--size" : "--video-quality") + " needs " + what);
        }
        return true;
    }
    settings.format = format;
    if (size && !ParseSize(*size, kVideoSizes, settings.width, settings.height)) {
        return parser.Fail("--size must be WIDTHxHEIGHT, even numbers from " +
                           std::to_string(kMinVideoSide) + " to " + std::to_string(kMaxVideoSide) +
                           ", not " + QuotedName(*size));
    }
    if (quality) {
        if (FactsOf(format).lossless) {
            return parser.Fail("--video-quality does not apply to ." +
                               std::string(FactsOf(format).extension) + ", which is lossless");
        }
        settings.quality = static_cast<int>(*quality);
    }
    return true;
}

// --video's file and its ending's format, --size and --video-quality, as
// record and demo take them.
template <class Options>
bool CheckVideo(FlagParser<Options>& parser, Options& o) {
    VideoFormat format = VideoFormat::kMp4;
    if (o.videoPath && !VideoFormatForPath(*o.videoPath, format)) {
        return parser.Fail("--video '" + *o.videoPath + "' must end in " + VideoEndings(true));
    }
    if (!MakeVideoSettings(parser, "--video", o.videoPath.has_value(), format, o.videoSize,
                           o.videoQuality, o.video)) {
        return false;
    }
    // The exact frame's video is 320K x 200K: no 4:3 default, no bars.
    o.video.exactFrame = o.videoPath && o.exactFrame;
    if (o.video.exactFrame && !o.videoSize) {
        o.video.height = o.video.width / 320 * 200;
    }
    if (o.video.exactFrame && !IsExactFrameSize(o.video.width, o.video.height)) {
        return parser.Fail("--size with --exact-frame must be a whole multiple of 320x200 (" +
                           std::string("320x200, 640x400, ...), not ") + QuotedName(*o.videoSize));
    }
    return true;
}

// The window's size, and --record-video with the video's size and quality.
bool CheckWindow(FlagParser<InteractiveOptions>& p, InteractiveOptions& o) {
    if (o.videoSize && !ParseSize(*o.videoSize, kWindowSizes, o.width, o.height)) {
        return p.Fail("--size must be WIDTHxHEIGHT from 160x120 to 16384x16384, not " +
                      QuotedName(*o.videoSize));
    }
    VideoFormat format = VideoFormat::kMp4;
    const bool video = o.recordVideoFormat.has_value();
    if (video && !VideoFormatForPath("video." + *o.recordVideoFormat, format)) {
        return p.Fail("--record-video must be " + VideoEndings(false) + ", not " +
                      QuotedName(*o.recordVideoFormat));
    }
    // --size is the window's; with --record-video, its videos' too.
    VideoSettings settings;
    if (!MakeVideoSettings(p, "--record-video", video, format,
                           video ? o.videoSize : std::optional<std::string>(), o.videoQuality,
                           settings)) {
        return false;
    }
    if (video) {
        o.recordVideo = settings;
    }
    return true;
}

// What record is to write, and which frames.
void CheckRecordFrames(FlagParser<RecordOptions>& p, const RecordOptions& o) {
    if (!o.gifPath && !o.pngPath && !o.rawPath && !o.statePath && !o.videoPath) {
        p.Fail(kImageOutput   ? "nothing to record: give --gif, --png, --video, --raw or --state"
               : kVideoOutput ? "nothing to record: give --video, --raw or --state"
                              : "nothing to record: give --raw or --state");
    }
    const bool numbered = o.pngEvery || o.pngFrames;
    if (o.at) {
        for (const auto& [name, given] : {std::pair{"--frames", o.frames.has_value()},
                                          std::pair{"--png-every", o.pngEvery.has_value()},
                                          std::pair{"--png-frames", o.pngFrames.has_value()}}) {
            if (given) {
                p.Fail(std::string("--at and ") + name + " do not go together");
            }
        }
    }
    if (numbered && !o.pngPath) {
        p.Fail(std::string(o.pngEvery ? "--png-every" : "--png-frames") + " needs --png");
    }
    if (numbered && o.pngPath && *o.pngPath == "-") {
        p.Fail("numbered PNGs need a file name, not '-'");
    }
    if (o.pngFrames && o.frames && o.pngFrames->last >= *o.frames) {
        p.Fail("--png-frames ends at frame " + std::to_string(o.pngFrames->last) +
               ", but --frames " + std::to_string(*o.frames) + " ends at frame " +
               std::to_string(*o.frames - 1));
    }
}

// Two outputs in one file would leave only the one renamed last; two on
// standard output would interleave. An output over an input would destroy
// the input, often before it is read to the end.
void CheckRecordFilesApart(FlagParser<RecordOptions>& p, const RecordOptions& o) {
    const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
        {"--gif", &o.gifPath},
        {"--png", &o.pngPath},
        {"--raw", &o.rawPath},
        {"--state", &o.statePath},
        {"--video", &o.videoPath}};
    constexpr std::size_t kOutputs = sizeof outputs / sizeof outputs[0];
    for (std::size_t i = 0; i < kOutputs; ++i) {
        for (std::size_t j = i + 1; j < kOutputs; ++j) {
            if (!*outputs[i].second || !*outputs[j].second) {
                continue;
            }
            if (**outputs[i].second == "-" && **outputs[j].second == "-") {
                p.Fail(std::string(outputs[i].first) + " and " + outputs[j].first +
                       " cannot both go to standard output");
            } else if (SameFile(**outputs[i].second, **outputs[j].second)) {
                p.Fail(std::string(outputs[i].first) + " and " + outputs[j].first +
                       " name the same file");
            }
        }
    }
    const std::pair<const char*, const std::optional<std::string>*> inputs[] = {
        {"--script", &o.scriptPath}, {"--palette", &o.palettePath}, {"--module", &o.modulePath}};
    for (const auto& [outputFlag, output] : outputs) {
        for (const auto& [inputFlag, input] : inputs) {
            if (*output && *input && **output != "-" && **input != "-" &&
                SameFile(**output, **input)) {
                p.Fail(std::string(outputFlag) + " would overwrite the " + (inputFlag + 2) + " " +
                       QuotedName(**input) + ", which it names");
            }
        }
    }
}

bool CheckRecord(FlagParser<RecordOptions>& p, RecordOptions& o) {
    CheckVideo(p, o);
    if (p.error().empty()) {
        CheckRecordFrames(p, o);
    }
    CheckRecordFilesApart(p, o);
    return p.error().empty();
}

constexpr const char* kRecordHelp =
    kImageOutput ? "Render without a window: --gif an animated GIF (real time, 50 frames a\n"
                   "second), --png the last frame, --video a video (real time, 70 frames a\n"
                   "second), --raw every frame's 64000 bytes in buffer order (bottom row\n"
                   "first), --state the flight state after the last step. At least one of\n"
                   "them; any one FILE but the video's may be '-', standard output."
                 : "Render without a window: --raw every frame's 64000 bytes in buffer order\n"
                   "(bottom row first), --state the flight state after the last step. At\n"
                   "least one of them; either FILE may be '-', standard output.";
constexpr const char* kBenchHelp =
    "Time Render and Render + Step headless, and the host's work on each frame\n"
    "(palette conversion, GIF and video encoding); print medians and frames per\n"
    "second to standard output.";
constexpr const char* kDemoHelp =
    "Record the built-in 10-second demo flight over seed 1 to flyover.gif and\n"
    "its last frame to flyover.png in the current folder, and with --video as\n"
    "a video.";
constexpr const char* kPaletteHelp =
    "Print the built-in palette as a GIMP .gpl file, to edit and give back with\n"
    "--palette; with --seed, its comment names the band that seed paints.";

// The window's word in the help; on the command line it has none: its flags
// come first.
constexpr std::string_view kWindowWord = "window";

// One command: everything that the parser, the help, the manual page, the
// completion and main need of it, written once.
template <class Options>
struct CommandSpec {
    using OptionsType = Options;
    std::string_view word;      // "record"; kWindowWord for the window
    std::string_view synopsis;  // the usage line's start: "flyover play FILE"
    // Lines of at most 74 characters; a function, since the window's name
    // the keys from the key table (window/key_bindings.h).
    std::string (*help)() = nullptr;
    bool preformatted = false;  // a table, not prose: keep its lines
    Needs needs = Needs::kNothing;
    // Where the build lacks `needs`: what the refusal adds to "not available
    // in this build of flyover"; null: parsed all the same (the window says
    // itself what it lacks).
    const char* refusal = nullptr;
    std::span<const Flag<Options>> flags;  // in the usage line's order
    // An argument before the flags (play's FILE), and what the message says
    // when it is missing.
    std::optional<std::string> Options::*operand = nullptr;
    const char* operandMissing = nullptr;
    // What the flag table cannot check alone: false after reporting a fault
    // to the parser.
    bool (*check)(FlagParser<Options>&, Options&) = nullptr;
    int (*run)(const Options&) = nullptr;
};

constexpr CommandSpec<InteractiveOptions> kWindowCommand{
    .word = kWindowWord,
    .synopsis = "flyover",
    .help = WindowHelp,
    .preformatted = true,
    .needs = Needs::kImages,
    .flags = kInteractiveFlags,
    .check = CheckWindow,
    .run = RunInteractive,
};

constexpr CommandSpec<InteractiveOptions> kPlayCommand{
    .word = "play",
    .synopsis = "flyover play FILE",
    .help = PlayHelp,
    .needs = Needs::kImages,
    .refusal = "",
    .flags = kInteractiveFlags,
    .operand = &InteractiveOptions::playPath,
    .operandMissing = "give the flight script to play first: flyover play FILE",
    .check = CheckWindow,
    .run = RunInteractive,
};

constexpr CommandSpec<RecordOptions> kRecordCommand{
    .word = "record",
    .synopsis = "flyover record",
    .help = [] { return std::string(kRecordHelp); },
    .flags = kRecordFlags,
    .check = CheckRecord,
    .run = RunRecord,
};

constexpr CommandSpec<BenchOptions> kBenchCommand{
    .word = "bench",
    .synopsis = "flyover bench",
    .help = [] { return std::string(kBenchHelp); },
    .flags = kBenchFlags,
    .run = RunBench,
};

constexpr CommandSpec<DemoOptions> kDemoCommand{
    .word = "demo",
    .synopsis = "flyover demo",
    .help = [] { return std::string(kDemoHelp); },
    .needs = Needs::kImages,
    .refusal = " (it writes a GIF and a PNG); try 'flyover record --raw FILE'",
    .flags = kDemoFlags,
    .check = CheckVideo<DemoOptions>,
    .run = RunDemo,
};

constexpr CommandSpec<PaletteOptions> kPaletteCommand{
    .word = "palette",
    .synopsis = "flyover palette",
    .help = [] { return std::string(kPaletteHelp); },
    .flags = kPaletteFlags,
    .run = RunPalette,
};

// "flyover record": how messages name the command.
std::string CommandName(std::string_view word) {
    return word == kWindowWord ? std::string("flyover") : "flyover " + std::string(word);
}

template <const auto& kSpec>
Command ParseBy(int argc, const char* const* argv) {
    using Options = typename std::decay_t<decltype(kSpec)>::OptionsType;
    const std::string command = CommandName(kSpec.word);
    const HelpCommand help{std::string(kSpec.word)};
    int first = kSpec.word == kWindowWord ? 1 : 2;
    Options options;
    if (kSpec.operand != nullptr) {
        if (argc > first && IsHelpFlag(argv[first])) {
            return help;
        }
        if (argc <= first || std::string_view(argv[first]).substr(0, 2) == "--" ||
            argv[first][0] == '\0') {
            return UsageError{command + ": " + kSpec.operandMissing + " (see '" + command +
                              " --help')"};
        }
        options.*kSpec.operand = argv[first++];
    }
    FlagParser<Options> parser(command, kSpec.flags);
    if (!parser.Parse(argc, argv, first, options)) {
        if (parser.helpAsked()) {
            return help;
        }
        return UsageError{parser.error()};
    }
    if (kSpec.check != nullptr && !kSpec.check(parser, options)) {
        return UsageError{parser.error()};
    }
    return options;
}

// The flags that the help shows: what this build offers, hidden ones left out.
template <const auto& kSpec>
std::vector<FlagDoc> VisibleFlags() {
    std::vector<FlagDoc> out;
    for (const auto& flag : kSpec.flags) {
        if (flag.hidden || !BuildHas(flag.needs) || (!kImageOutput && flag.inertWithoutImages)) {
            continue;
        }
        const FlagHelp* help = FindFlagHelp(flag.name);
        out.push_back({help->name, help->value, MeaningOf(*help)});
    }
    return out;
}

// The command's job, when `command` holds its options.
template <const auto& kSpec>
std::optional<int> RunBy(const Command& command) {
    using Options = typename std::decay_t<decltype(kSpec)>::OptionsType;
    const auto* options = std::get_if<Options>(&command);
    if (options == nullptr) {
        return std::nullopt;
    }
    SetQuiet(options->quiet);
    return kSpec.run(*options);
}

// A row of the table: a command with its options' type put away.
struct CommandRow {
    std::string_view word;
    std::string_view synopsis;
    std::string (*help)();
    bool preformatted;
    Needs needs;
    const char* refusal;
    Command (*parse)(int argc, const char* const* argv);
    std::vector<FlagDoc> (*flags)();
    std::optional<int> (*run)(const Command& command);
};

template <const auto& kSpec>
constexpr CommandRow Row() {
    return {kSpec.word,    kSpec.synopsis,  kSpec.help,           kSpec.preformatted, kSpec.needs,
            kSpec.refusal, &ParseBy<kSpec>, &VisibleFlags<kSpec>, &RunBy<kSpec>};
}

// Every command, in the help's order.
constexpr CommandRow kCommands[] = {
    Row<kWindowCommand>(), Row<kPlayCommand>(), Row<kRecordCommand>(),
    Row<kBenchCommand>(),  Row<kDemoCommand>(), Row<kPaletteCommand>(),
};

template <class Options>
constexpr bool EveryFlagHasHelp(const CommandSpec<Options>& spec) {
    for (const Flag<Options>& flag : spec.flags) {
        const FlagHelp* help = FindFlagHelp(flag.name);
        if (help == nullptr ||
            help->value.empty() != std::holds_alternative<bool Options::*>(flag.field)) {
            return false;
        }
    }
    return true;
}
static_assert(EveryFlagHasHelp(kWindowCommand) && EveryFlagHasHelp(kPlayCommand) &&
              EveryFlagHasHelp(kRecordCommand) && EveryFlagHasHelp(kBenchCommand) &&
              EveryFlagHasHelp(kDemoCommand) && EveryFlagHasHelp(kPaletteCommand));

// `flyover help [COMMAND]`, -h and --help.
Command ParseHelp(int argc, const char* const* argv) {
    const std::string_view command = argv[1];
    if (argc > 3 || (argc == 3 && IsHelpFlag(command))) {
        return UsageError{"flyover help: unexpected argument " + QuotedName(argv[argc - 1]) +
                          " (see 'flyover help')"};
    }
    if (argc == 3) {
        const std::string word = argv[2];
        for (const CommandDoc& doc : CommandDocs()) {
            if (doc.word == word) {
                return HelpCommand{word};
            }
        }
        if (word != "help") {
            return UsageError{"flyover help: unknown command " + QuotedName(word) +
                              " (see 'flyover help')"};
        }
    }
    return HelpCommand{};
}

}  // namespace

std::vector<CommandDoc> CommandDocs() {
    std::vector<CommandDoc> out;
    for (const CommandRow& row : kCommands) {
        if (BuildHas(row.needs)) {
            out.push_back({std::string(row.synopsis), std::string(row.word), row.help(),
                           row.preformatted, row.flags()});
        }
    }
    return out;
}

std::vector<FlagDoc> OptionDocs() {
    // A flag appears when some command of this build shows it.
    std::set<std::string_view> shown;
    for (const CommandDoc& command : CommandDocs()) {
        for (const FlagDoc& flag : command.flags) {
            shown.insert(flag.name);
        }
    }
    std::vector<FlagDoc> out;
    for (const FlagHelp& help : kFlagHelp) {
        if ((help.meaning != nullptr || help.writeMeaning != nullptr) &&
            shown.count(help.name) != 0) {
            out.push_back({help.name, help.value, MeaningOf(help)});
        }
    }
    out.push_back({kHelpFlagHelp.name, kHelpFlagHelp.value, MeaningOf(kHelpFlagHelp)});
    return out;
}

const char* ExitCodes() {
    return "0 done\n"
           "1 a file could not be read or written, or a script is bad\n"
           "2 bad command line, or the module cannot be loaded\n"
           "129 hung up (SIGHUP; on Windows the console closed)\n"
           "130 interrupted (Ctrl-C, SIGINT)\n"
           "143 terminated (SIGTERM; on Windows Ctrl-Break, log-off, shutdown)\n";
}

const char* BuildNote() {
    constexpr const char* kNoImages =
        "Not available in this build: the window, demo, --gif and --png. --scale,\n"
        "--exact-frame and --palette are accepted, so that command lines work with\n"
        "every build, and change nothing here.";
    constexpr const char* kNoImagesNoVideo =
        "Not available in this build: the window, demo, --gif and --png. --scale,\n"
        "--exact-frame and --palette are accepted, so that command lines work with\n"
        "every build, and change nothing here. This build has no video output\n"
        "either: --video is refused.";
    constexpr const char* kNoVideo = "This build has no video output: --video is refused.";
    if (!kImageOutput) {
        return kVideoOutput ? kNoImages : kNoImagesNoVideo;
    }
    return kVideoOutput ? nullptr : kNoVideo;
}

Command ParseCommandLine(int argc, const char* const* argv) {
    if (argc < 2) {
        return InteractiveOptions{};
    }
    const std::string_view command = argv[1];
    if (command == "help" || IsHelpFlag(command)) {
        return ParseHelp(argc, argv);
    }
    if (command == "--version" || command == "version") {
        if (argc > 2) {
            return UsageError{"flyover " + std::string(command) + ": unexpected argument " +
                              QuotedName(argv[2])};
        }
        return VersionCommand{};
    }
    for (const CommandRow& row : kCommands) {
        const bool named =
            row.word == kWindowWord ? command.substr(0, 2) == "--" : command == row.word;
        if (!named) {
            continue;
        }
        if (!BuildHas(row.needs) && row.refusal != nullptr) {
            return UsageError{CommandName(row.word) + ": not available in this build of flyover" +
                              row.refusal};
        }
        return row.parse(argc, argv);
    }
    return UsageError{"flyover: unknown command " + QuotedName(command) +
                      " (see 'flyover --help')"};
}

int RunCommand(const Command& command) {
    if (const auto* usage = std::get_if<UsageError>(&command)) {
        std::fprintf(stderr, "%s\n", usage->message.c_str());
        return 2;
    }
    if (const auto* help = std::get_if<HelpCommand>(&command)) {
        std::fputs(HelpText(help->command).c_str(), stdout);
        return 0;
    }
    if (std::holds_alternative<VersionCommand>(command)) {
        std::fputs(VersionText(), stdout);
        return 0;
    }
    for (const CommandRow& row : kCommands) {
        if (const std::optional<int> code = row.run(command)) {
            return *code;
        }
    }
    return 2;
}

const char* VersionText() {
    return "flyover " FLYOVER_VERSION "\n";
}

}  // namespace flyover
