#include "cli/command_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cli/help_text.h"
#include "cli/nearest_name.h"
#include "console/console.h"
#include "console/messages.h"
#include "files/file_system.h"
#include "flights/demo_flight.h"
#include "output/recording_output.h"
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
    kVideo,  // the video writer
    kLinks,  // zlib, for flyover share's links
};

#if !defined(FLYOVER_SHARE_LINKS)
#error "FLYOVER_SHARE_LINKS must say whether this build has zlib for flyover share"
#endif
constexpr bool kShareLinks = FLYOVER_SHARE_LINKS != 0;

constexpr bool BuildHas(Needs needs) {
    return needs == Needs::kVideo ? kVideoOutput : needs == Needs::kLinks ? kShareLinks : true;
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
    std::string_view endings = {};  // a FILE's usual endings, for the completion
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
     "and its colours; default: the real time (demo and bench: 1;\n"
     "share: the script's '# seed N' line)"},
    {"--frames", "N",
     "frames to record (1 to 2147483647); default: the script's\n"
     "length, or 700 (10 s at 70 steps a second) without a script;\n"
     "bench: 700"},
    {"--script", "FILE",
     "a flight script, one line per frame: 'TURN SPEED [KEYS]' (two\n"
     "32-bit integers, KEYS letters of L R U D or '-') or 'idle',\n"
     "either ending in '*N' for N frames alike, or 'new' (a new\n"
     "landscape); with a 'start' line, frames are\n"
     "recorded from there to the frame after the last step; blank\n"
     "and '#' lines are skipped; after its end, frames are idle; a\n"
     "'# seed N' line before the first step is the seed when no\n"
     "--seed is given (see docs/flight-script.md)",
     nullptr, "flight"},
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
    {"--palette", "FILE",
     "a GIMP .gpl or JASC .pal palette, '-' for standard input;\n"
     "default: the built-in one",
     nullptr, "gpl pal"},
    {"--state", "FILE",
     "write the camera and flight state after the last step as\n"
     "text lines: posX, posY, heading, turnRate, speed, thrust (each\n"
     "float as a hex float, then its decimal in brackets),\n"
     "paletteBase"},
    {"--video", "FILE",
     "write a video, every step a frame, 70 frames a second; the\n"
     "ending picks the kind: .mp4 (H.264, lossy, for sharing), .webm\n"
     "(VP9, lossy) or .mkv (FFV1, lossless: every pixel its palette\n"
     "colour); '-' with --video-format writes a stream to standard\n"
     "output (MP4 fragmented)"},
    {"--video-format", "FORMAT", nullptr,
     [] {
         return "the video's kind: " + VideoEndings(false) +
                "; needed for --video -;\n"
                "with a file name, it must match the name's ending";
     }},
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
                "user dirs (XDG_PICTURES_DIR; videos: XDG_VIDEOS_DIR; on\n"
                "Windows the Pictures folder) when it exists, else the current\n"
                "folder. demo: the folder of its files, relative names inside\n"
                "it; default: the current folder. Made when missing";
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
    {"--force", "",
     "write a GIF, PNG, raw frames or a video to standard output\n"
     "even when it is a terminal"},
    {"--json", "", "bench: print the figures, the machine and the draw path as\none JSON object"},
    {"--base", "URL",
     "the web page's address that a link starts with, without a\n"
     "'#' part; default: index.html, a link beside the page"},
    {"--quiet", "", "print nothing but errors: no 'wrote ...' lines, no progress\nbar"},
    {"--gif", "FILE", nullptr},
    {"--png", "FILE", nullptr},
    {"--raw", "FILE", nullptr},
    {"--dump-frame-on-pause", "FILE", nullptr},
};

constexpr FlagHelp kHelpFlagHelp = {"-h, --help", "", "show the command's help and exit"};

// One-letter spellings of long flags, as every command takes them; the
// help's options section shows `doc` for the long name.
struct ShortFlag {
    std::string_view letter;
    std::string_view name;
    std::string_view doc;
};
constexpr ShortFlag kShortFlags[] = {{"-q", "--quiet", "-q, --quiet"}};

constexpr std::string_view LongSpelling(std::string_view name) {
    for (const ShortFlag& spelling : kShortFlags) {
        if (spelling.letter == name) {
            return spelling.name;
        }
    }
    return name;
}

constexpr std::string_view DocName(std::string_view name) {
    for (const ShortFlag& spelling : kShortFlags) {
        if (spelling.name == name) {
            return spelling.doc;
        }
    }
    return name;
}

// Gives null for a name without an entry. It is constexpr so that the static_assert below can run
// it over the tables while compiling.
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
    {.name = "--gif", .field = &RecordOptions::gifPath},
    {.name = "--png", .field = &RecordOptions::pngPath},
    {.name = "--png-every", .field = &RecordOptions::pngEvery, .low = 1, .high = kMaxFrames},
    {.name = "--png-frames", .field = &RecordOptions::pngFrames, .high = kMaxFrameNumber},
    {.name = "--raw", .field = &RecordOptions::rawPath},
    {.name = "--state", .field = &RecordOptions::statePath},
    {.name = "--video", .field = &RecordOptions::videoPath, .needs = Needs::kVideo},
    {.name = "--video-format", .field = &RecordOptions::videoFormat, .needs = Needs::kVideo},
    {.name = "--size", .field = &RecordOptions::videoSize, .needs = Needs::kVideo},
    {.name = "--video-quality",
     .field = &RecordOptions::videoQuality,
     .low = kMinVideoQuality,
     .high = kMaxVideoQuality,
     .needs = Needs::kVideo},
    {.name = "--scale", .field = &RecordOptions::scale, .low = 1, .high = kMaxScale},
    {.name = "--exact-frame", .field = &RecordOptions::exactFrame},
    {.name = "--module", .field = &RecordOptions::modulePath},
    {.name = "--palette", .field = &RecordOptions::palettePath},
    {.name = "--force", .field = &RecordOptions::force},
    {.name = "--quiet", .field = &RecordOptions::quiet},
};

constexpr Flag<BenchOptions> kBenchFlags[] = {
    {.name = "--frames",
     .field = &BenchOptions::frames,
     .low = 1,
     .high = static_cast<std::uint64_t>(kMaxBenchFrames)},
    {.name = "--seed", .field = &BenchOptions::seed, .high = kMaxSeed},
    {.name = "--module", .field = &BenchOptions::modulePath},
    {.name = "--json", .field = &BenchOptions::json},
    {.name = "--quiet", .field = &BenchOptions::quiet},
};

constexpr Flag<DemoOptions> kDemoFlags[] = {
    {.name = "--seed", .field = &DemoOptions::seed, .high = kMaxSeed},
    {.name = "--scale", .field = &DemoOptions::scale, .low = 1, .high = kMaxScale},
    {.name = "--exact-frame", .field = &DemoOptions::exactFrame},
    {.name = "--module", .field = &DemoOptions::modulePath},
    {.name = "--palette", .field = &DemoOptions::palettePath},
    {.name = "--gif", .field = &DemoOptions::gifPath},
    {.name = "--png", .field = &DemoOptions::pngPath},
    {.name = "--raw", .field = &DemoOptions::rawPath},
    {.name = "--state", .field = &DemoOptions::statePath},
    {.name = "--video", .field = &DemoOptions::videoPath, .needs = Needs::kVideo},
    {.name = "--video-format", .field = &DemoOptions::videoFormat, .needs = Needs::kVideo},
    {.name = "--size", .field = &DemoOptions::videoSize, .needs = Needs::kVideo},
    {.name = "--video-quality",
     .field = &DemoOptions::videoQuality,
     .low = kMinVideoQuality,
     .high = kMaxVideoQuality,
     .needs = Needs::kVideo},
    {.name = "--output-dir", .field = &DemoOptions::outputDir},
    {.name = "--force", .field = &DemoOptions::force},
    {.name = "--quiet", .field = &DemoOptions::quiet},
};

constexpr Flag<ShareOptions> kShareFlags[] = {
    {.name = "--seed", .field = &ShareOptions::seed, .high = kMaxSeed},
    {.name = "--base", .field = &ShareOptions::base},
    {.name = "--quiet", .field = &ShareOptions::quiet},
};

constexpr Flag<PaletteOptions> kPaletteFlags[] = {
    {.name = "--seed", .field = &PaletteOptions::seed, .high = kMaxSeed},
    {.name = "--module", .field = &PaletteOptions::modulePath},
    {.name = "--quiet", .field = &PaletteOptions::quiet},
};

// The number type that a flag's field holds.
template <class T>
struct ValueOf {
    using type = T;
};
// Takes the optional off, so that Apply casts a parsed number to std::uint32_t for a
// std::optional<std::uint32_t> field and not to the optional itself.
template <class T>
struct ValueOf<std::optional<T>> {
    using type = T;
};

// Exact matches only: --help=x is not a request for help and ends as an unknown flag.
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
    // The command is the text put before each message, such as "flyover record". The flags are
    // only viewed, so the table must outlive the parser; the tables in this file have static
    // storage.
    FlagParser(std::string command, std::span<const Flag<Options>> flags)
        : command_(std::move(command)), flags_(flags) {}

    // Every argument from `first` on: "--flag VALUE", "--flag=VALUE" or a
    // switch, each flag at most once; after "--", operands only. False with
    // error() set at the first fault; false with helpAsked() when -h or
    // --help comes first.
    bool Parse(int argc, const char* const* argv, int first, Options& options) {
        for (int next = first; next < argc && error_.empty();) {
            const std::string_view arg = argv[next++];
            if (IsHelpFlag(arg)) {
                helpAsked_ = true;
                return false;
            }
            if (arg == "--") {
                operands_.assign(argv + next, argv + argc);
                break;
            }
            // Anything else that starts with a dash is meant as a flag ("-" alone
            // is standard output or input, a value).
            if (arg.size() < 2 || arg[0] != '-') {
                return Fail("unexpected argument " + QuotedName(arg));
            }
            const std::size_t equals = arg.find('=');
            const std::string name(LongSpelling(arg.substr(0, equals)));
            const Flag<Options>* flag = Find(name);
            if (flag == nullptr) {
                return UnknownFlag(name);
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

    // Keeps the first fault and drops later ones, so callers can run one check after another and
    // the user sees the earliest. It returns false in either case, which lets a check end with
    // return Fail(...). It is public because the checks across flags report here after Parse is
    // done.
    bool Fail(const std::string& what) {
        if (error_.empty()) {
            error_ = command_ + ": " + what + " (see '" + command_ + " --help')";
        }
        return false;
    }

    // A name the suggestions may offer besides the table's (the window, on
    // the command line first, also hears --version).
    void AlsoSuggest(std::string_view name) { extraNames_.push_back(name); }

    const std::string& error() const { return error_; }
    bool helpAsked() const { return helpAsked_; }
    // What followed "--".
    const std::vector<std::string>& operands() const { return operands_; }

  private:
    bool UnknownFlag(const std::string& name) {
        std::vector<std::string_view> names = extraNames_;
        for (const Flag<Options>& flag : flags_) {
            if (!flag.hidden && BuildHas(flag.needs)) {
                names.push_back(flag.name);
            }
        }
        for (const ShortFlag& spelling : kShortFlags) {
            names.push_back(spelling.letter);
        }
        names.insert(names.end(), {"--help", "-h"});
        const std::string_view nearest = NearestName(name, names);
        return Fail("unknown flag " + QuotedName(name) +
                    (nearest.empty() ? "" : "; did you mean " + QuotedName(nearest) + "?"));
    }

    // Gives null for an unknown name. The pointer leads into the command's table, not into the
    // parser.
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
        // The order of the tests matters: out is compared with the lower bound only after the
        // parse has succeeded. Twenty characters are enough for the largest 64-bit number,
        // 18446744073709551615.
        return value.size() <= 20 && ParseUnsigned(value, flag.high, out) == Decimal::kOk &&
               out >= flag.low;
    }

    // The type of the flag's field decides how the text is read: as a string, a frame range or a
    // number. A fault leaves the field as it was and is recorded with Fail.
    void Apply(const Flag<Options>& flag, const std::string& value, Options& options) {
        std::visit(
            [&](auto field) {
                auto& target = options.*field;
                using Target = std::decay_t<decltype(target)>;
                // std::visit compiles this lambda for each type in FlagField, bool included, so
                // the empty branch is needed to keep switches out of the number code below.
                if constexpr (std::is_same_v<Target, bool>) {
                    // Switches are handled before a value is read.
                } else if constexpr (std::is_same_v<Target, std::optional<std::string>>) {
                    // An empty value can come from --raw= or from an empty quoted argument.
                    if (value.empty()) {
                        Fail(std::string(flag.name) + " needs a file name, not an empty one");
                    } else {
                        target = value;
                    }
                } else if constexpr (std::is_same_v<Target, std::optional<FrameRange>>) {
                    // A-B: two frame numbers in the flag's range, A not above B.
                    const std::size_t dash = value.find('-');
                    // The text is split at its first dash: 10-20 gives 10 and 20, and 5-5 is a
                    // range of one frame. In 1-2-3 the second part is 2-3, which is not a number,
                    // so the range is refused.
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
                        // The cast loses nothing as long as the table's upper bound fits the
                        // field. That holds for the tables above, where for example --scale stops
                        // at 8 for an int; a new entry has to keep to it.
                        target = static_cast<typename ValueOf<Target>::type>(number);
                    }
                }
            },
            flag.field);
    }

    std::string command_;
    std::span<const Flag<Options>> flags_;
    std::set<std::string> seen_;
    std::vector<std::string_view> extraNames_;
    std::vector<std::string> operands_;
    // Empty means no fault so far. Parse's loop and the checks that run later both rely on that.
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

// Where a name given on the command line leads, to tell when two of them
// meet: a file by its status where it exists, by its place (the folder
// resolved, the links at its end followed) where it does not yet; standard
// output ('-') and the names of the program's own descriptors
// (/dev/stdout, /dev/fd/N) by the descriptor and the file open on it.
struct Place {
    int descriptor = -1;
    bool exists = false;
    bool device = false;  // a character device such as /dev/null, written in
                          // place: it may take any number of outputs
    struct stat info {};
    std::string location;  // empty for a descriptor
};

Place PlaceOf(const std::string& path) {
    namespace fs = std::filesystem;
    Place place;
    OutputPlace output;
    if (path == "-") {
        output.kind = OutputPlace::Kind::kDescriptor;
        output.descriptor = 1;
    } else if (!FindOutputPlace(path, output)) {
        output = OutputPlace{};
        output.file = path;
    }
    if (output.kind == OutputPlace::Kind::kDescriptor) {
        place.descriptor = output.descriptor;
        place.exists = DescriptorStatus(output.descriptor, place.info);
    } else {
        place.exists = stat(output.file.c_str(), &place.info) == 0;
        std::error_code error;
        const fs::path file(output.file);
        const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
        const fs::path resolved = fs::weakly_canonical(fs::absolute(folder, error), error);
        place.location = error ? fs::absolute(file, error).lexically_normal().string()
                               : (resolved / file.filename()).string();
    }
    place.device = place.exists && S_ISCHR(place.info.st_mode);
    return place;
}

bool SamePlace(const Place& a, const Place& b) {
    if (a.device && b.device) {
        return false;
    }
    if (a.descriptor >= 0 && a.descriptor == b.descriptor) {
        return true;
    }
    if (a.exists && b.exists && SameFileStatus(a.info, b.info)) {
        return true;
    }
    return !a.location.empty() && a.location == b.location;
}

// One name that a command writes or reads, and the flag that gave it.
struct Named {
    std::string flag;  // "--gif"; for an output named for the flag, its name
    std::string path;
    Place place;
};

Named NamedPlace(std::string flag, const std::string& path) {
    return {std::move(flag), path, PlaceOf(path)};
}

// The frames whose numbered PNGs a recording may write: from `first` to
// `last`, every `every`-th, before frame `end` (when the flight's length is
// known).
struct NumberedFrames {
    std::int64_t first = 0;
    std::int64_t last = INT64_MAX;
    std::int64_t every = 1;
    std::optional<std::int64_t> end;

    bool Holds(std::int64_t frame) const {
        return frame >= first && frame <= last && (frame - first) % every == 0 &&
               (!end || frame < *end);
    }
};

// The frame whose numbered PNG of `base` is called `name` (its last part),
// or -1.
std::int64_t NumberedFrameOf(const std::string& base, const std::string& name) {
    const std::string zero = std::filesystem::path(NumberedName(base, 0)).filename().string();
    const std::size_t at = zero.rfind("-000000");
    if (at == std::string::npos) {
        return -1;
    }
    const std::string prefix = zero.substr(0, at + 1);
    const std::string suffix = zero.substr(at + 7);
    if (name.size() < prefix.size() + 6 + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return -1;
    }
    const std::string digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    std::uint64_t frame = 0;
    if (digits.size() > 19 || ParseUnsigned(digits, INT64_MAX, frame) != Decimal::kOk ||
        std::filesystem::path(NumberedName(base, static_cast<std::int64_t>(frame)))
                .filename()
                .string() != name) {
        return -1;
    }
    return static_cast<std::int64_t>(frame);
}

// The numbered PNGs of `base` that exist already (as files or links), which
// the recording would replace or write through: their names are checked like
// the outputs' own. Those that do not exist yet are found by their names
// (NumberedClash).
void ExistingNumbered(const std::string& base, const NumberedFrames& frames,
                      std::vector<Named>& out) {
    namespace fs = std::filesystem;
    const fs::path basePath(base);
    const fs::path folder = basePath.has_parent_path() ? basePath.parent_path() : fs::path(".");
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::int64_t frame = NumberedFrameOf(base, name);
        if (frame >= 0 && frames.Holds(frame)) {
            const std::string path =
                (basePath.has_parent_path() ? folder / name : fs::path(name)).string();
            out.push_back(NamedPlace("--png", path));
        }
    }
}

// Whether `other` lands on a numbered PNG of `base` that the recording
// writes, by its place's name.
bool NumberedClash(const std::string& base, const NumberedFrames& frames, const Place& other) {
    if (other.location.empty()) {
        return false;
    }
    const Place numbered = PlaceOf(NumberedName(base, 0));
    namespace fs = std::filesystem;
    const fs::path at(other.location);
    const std::int64_t frame = NumberedFrameOf(base, at.filename().string());
    return frame >= 0 && frames.Holds(frame) &&
           fs::path(numbered.location).parent_path() == at.parent_path();
}

// The faults of a command's outputs among themselves and against its inputs:
// two outputs in one file would leave only the one renamed last, two on
// standard output would interleave, and an output over an input would
// destroy the input, often before it is read to the end. An input "-" is
// standard input, read whole before any output is opened. `numbered`: the
// numbered PNGs' base name and frames, whose every name is checked (and the
// base name, never written, is not).
template <class Options>
void CheckOutputs(FlagParser<Options>& p, const std::vector<Named>& outputs,
                  const std::vector<Named>& inputs,
                  const std::optional<std::pair<std::string, NumberedFrames>>& numbered = {}) {
    std::vector<Named> written = outputs;
    if (numbered) {
        ExistingNumbered(numbered->first, numbered->second, written);
    }
    std::vector<const Named*> read;
    for (const Named& input : inputs) {
        if (input.path != "-") {
            read.push_back(&input);
        }
    }
    const auto overwrites = [&](const Named& output, const Named& input) {
        p.Fail(output.flag + " would overwrite the " + input.flag.substr(2) + " " +
               QuotedName(input.path) + ", which it names");
    };
    for (std::size_t i = 0; i < written.size(); ++i) {
        for (std::size_t j = i + 1; j < written.size(); ++j) {
            const Place& a = written[i].place;
            const Place& b = written[j].place;
            if (a.descriptor == 1 && b.descriptor == 1) {
                p.Fail(written[i].flag + " and " + written[j].flag +
                       " cannot both go to standard output");
            } else if (SamePlace(a, b)) {
                p.Fail(written[i].flag == written[j].flag
                           ? written[i].flag + " names one file twice: " +
                                 QuotedName(written[i].path) + " and " + QuotedName(written[j].path)
                           : written[i].flag + " and " + written[j].flag + " name the same file");
            }
        }
        for (const Named* input : read) {
            if (SamePlace(written[i].place, input->place)) {
                overwrites(written[i], *input);
            }
        }
    }
    if (!numbered) {
        return;
    }
    for (const Named& output : outputs) {
        if (output.flag != "--png" &&
            NumberedClash(numbered->first, numbered->second, output.place)) {
            p.Fail(std::string("--png and ") + output.flag + " name the same file");
        }
    }
    for (const Named* input : read) {
        if (NumberedClash(numbered->first, numbered->second, input->place)) {
            overwrites(NamedPlace("--png", NumberedName(numbered->first, 0)), *input);
        }
    }
}

void AddNamed(std::vector<Named>& list, const char* flag, const std::optional<std::string>& path) {
    if (path) {
        list.push_back(NamedPlace(flag, *path));
    }
}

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

// The format that a --video-format or --record-video word names ("mp4",
// any case).
bool VideoFormatForWord(std::string_view word, VideoFormat& format) {
    return word.find('.') == std::string_view::npos &&
           VideoFormatForPath("video." + std::string(word), format);
}

// --video's file and its format (the ending's, or --video-format's for a
// stream), --size and --video-quality, as record and demo take them.
template <class Options>
bool CheckVideo(FlagParser<Options>& parser, Options& o) {
    VideoFormat format = VideoFormat::kMp4;
    if (o.videoFormat && !VideoFormatForWord(*o.videoFormat, format)) {
        return parser.Fail("--video-format must be " + VideoEndings(false) + ", not " +
                           QuotedName(*o.videoFormat));
    }
    if (o.videoFormat && !o.videoPath) {
        return parser.Fail("--video-format needs --video");
    }
    if (o.videoPath && *o.videoPath == "-") {
        if (!o.videoFormat) {
            return parser.Fail("--video - needs --video-format " + VideoEndings(false) +
                               ": a stream has no ending to tell its format");
        }
    } else if (o.videoPath) {
        VideoFormat ending = VideoFormat::kMp4;
        if (!VideoFormatForPath(*o.videoPath, ending)) {
            return parser.Fail("--video '" + *o.videoPath + "' must end in " + VideoEndings(true));
        }
        if (o.videoFormat && ending != format) {
            return parser.Fail("--video-format " + QuotedName(*o.videoFormat) +
                               " does not fit --video " + QuotedName(*o.videoPath) +
                               ", which ends in ." + std::string(FactsOf(ending).extension));
        }
        format = ending;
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

// The endings of pictures and videos: a file of one of them that holds
// something else misleads whatever opens it. Those flyover writes name the
// flag that writes them.
struct PictureEnding {
    std::string_view ending;
    std::string_view flag;  // empty: flyover writes no such file
};
constexpr PictureEnding kPictureEndings[] = {
    {"gif", "--gif"}, {"png", "--png"}, {"mp4", "--video"}, {"webm", "--video"}, {"mkv", "--video"},
    {"jpg", ""},      {"jpeg", ""},     {"bmp", ""},        {"webp", ""},        {"tif", ""},
    {"tiff", ""},     {"apng", ""},     {"avi", ""},        {"mov", ""},         {"m4v", ""},
};

// The ending of the name's last part, in lower case ("" for none).
std::string EndingOf(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return "";
    }
    std::string ending(base.substr(dot + 1));
    for (char& c : ending) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    return ending;
}

// Each output's name against its format: a picture's ending belongs to its
// own flag alone. Names without such an ending (o, o.raw, /dev/null) fit any.
template <class Options>
void CheckNamesFitFormats(FlagParser<Options>& p, const Options& o) {
    const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
        {"--gif", &o.gifPath},
        {"--png", &o.pngPath},
        {"--raw", &o.rawPath},
        {"--state", &o.statePath}};
    for (const auto& [flag, name] : outputs) {
        if (!*name || **name == "-") {
            continue;
        }
        const std::string ending = EndingOf(**name);
        for (const PictureEnding& picture : kPictureEndings) {
            if (picture.ending != ending || picture.flag == flag) {
                continue;
            }
            const std::string_view own = std::string_view(flag).substr(2);
            if (own == "gif" || own == "png") {
                p.Fail(std::string(flag) + " " + QuotedName(**name) + " must end in ." +
                       std::string(own) + ", not ." + ending);
            } else {
                p.Fail(std::string(flag) + " " + QuotedName(**name) + " must not end in ." +
                       ending + ", a picture's or a video's: " +
                       (own == "raw" ? "raw frames are" : "the flight state is") + " neither");
            }
        }
    }
}

// Binary data on a terminal is garbage on the screen, and may leave the
// terminal in a state of its own; the user asks for it with --force.
template <class Options>
void CheckTerminal(FlagParser<Options>& p, const Options& o) {
    if (o.force || !StdoutIsTerminal()) {
        return;
    }
    const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
        {"--gif", &o.gifPath},
        {"--png", &o.pngPath},
        {"--raw", &o.rawPath},
        {"--video", &o.videoPath}};
    for (const auto& [flag, name] : outputs) {
        if (*name && **name == "-") {
            p.Fail(std::string(flag) +
                   " - would write binary data to the terminal; send standard output to a file "
                   "or a pipe, or give --force");
        }
    }
}

// The window's size, and --record-video with the video's size and quality.
bool CheckWindow(FlagParser<InteractiveOptions>& p, InteractiveOptions& o) {
    if (o.playPath == "-" && o.palettePath == "-") {
        return p.Fail(
            "the script - and --palette - cannot both read standard input, which holds "
            "one file; give one of them a file name");
    }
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
        // --exact-frame's videos as record's: 320K x 200K, no bars.
        settings.exactFrame = o.exactFrame;
        if (settings.exactFrame && !o.videoSize) {
            settings.height = settings.width / 320 * 200;
        }
        if (settings.exactFrame && !IsExactFrameSize(settings.width, settings.height)) {
            return p.Fail("--size with --exact-frame must be a whole multiple of 320x200 (" +
                          std::string("320x200, 640x400, ...), not ") + QuotedName(*o.videoSize));
        }
        o.recordVideo = settings;
    }
    std::vector<Named> outputs;
    std::vector<Named> inputs;
    AddNamed(outputs, "--dump-frame-on-pause", o.dumpFrameOnPause);
    AddNamed(inputs, "--palette", o.palettePath);
    AddNamed(inputs, "--module", o.modulePath);
    AddNamed(inputs, "--flight", o.playPath);
    CheckOutputs(p, outputs, inputs);
    return p.error().empty();
}

// What record is to write, and which frames.
void CheckRecordFrames(FlagParser<RecordOptions>& p, const RecordOptions& o) {
    if (!o.gifPath && !o.pngPath && !o.rawPath && !o.statePath && !o.videoPath) {
        p.Fail("nothing to record: give --gif, --png, --video, --raw or --state");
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

// Two outputs in one file, two on standard output, an output over an input
// (CheckOutputs); numbered PNGs by every name the recording may write.
void CheckRecordFilesApart(FlagParser<RecordOptions>& p, const RecordOptions& o) {
    const bool numbered = o.pngEvery || o.pngFrames;
    std::vector<Named> outputs;
    std::vector<Named> inputs;
    AddNamed(outputs, "--gif", o.gifPath);
    if (!numbered) {
        AddNamed(outputs, "--png", o.pngPath);
    }
    AddNamed(outputs, "--raw", o.rawPath);
    AddNamed(outputs, "--state", o.statePath);
    AddNamed(outputs, "--video", o.videoPath);
    AddNamed(inputs, "--script", o.scriptPath);
    AddNamed(inputs, "--palette", o.palettePath);
    AddNamed(inputs, "--module", o.modulePath);
    std::optional<std::pair<std::string, NumberedFrames>> pngs;
    if (numbered && o.pngPath) {
        NumberedFrames frames;
        if (o.pngFrames) {
            frames.first = o.pngFrames->first;
            frames.last = o.pngFrames->last;
        }
        frames.every = o.pngEvery.value_or(1);
        // A script's length is known only once it is read: every frame may be.
        if (o.frames) {
            frames.end = *o.frames;
        } else if (!o.scriptPath && !o.pngFrames) {
            frames.end = kDemoFrames;
        }
        pngs.emplace(*o.pngPath, frames);
    }
    CheckOutputs(p, outputs, inputs, pngs);
}

// Standard input is one file, read once.
void CheckOneStandardInput(FlagParser<RecordOptions>& p, const RecordOptions& o) {
    if (o.scriptPath == "-" && o.palettePath == "-") {
        p.Fail(
            "--script - and --palette - cannot both read standard input, which holds one "
            "file; give one of them a file name");
    }
}

bool CheckRecord(FlagParser<RecordOptions>& p, RecordOptions& o) {
    CheckVideo(p, o);
    if (p.error().empty()) {
        CheckRecordFrames(p, o);
    }
    CheckOneStandardInput(p, o);
    CheckRecordFilesApart(p, o);
    CheckNamesFitFormats(p, o);
    CheckTerminal(p, o);
    return p.error().empty();
}

// Without an output, the GIF and the PNG, which the messages name by their
// names; relative names inside --output-dir. Then checked as record's.
bool CheckDemo(FlagParser<DemoOptions>& p, DemoOptions& o) {
    const bool defaults = !o.gifPath && !o.pngPath && !o.rawPath && !o.statePath && !o.videoPath;
    if (defaults) {
        o.gifPath = kDemoGifName;
        o.pngPath = kDemoPngName;
    }
    if (o.outputDir) {
        for (std::optional<std::string>* name :
             {&o.gifPath, &o.pngPath, &o.rawPath, &o.statePath, &o.videoPath}) {
            if (*name && **name != "-") {
                *name = (std::filesystem::path(*o.outputDir) / **name).string();
            }
        }
    }
    if (!CheckVideo(p, o)) {
        return false;
    }
    std::vector<Named> outputs;
    std::vector<Named> inputs;
    AddNamed(outputs, defaults ? kDemoGifName : "--gif", o.gifPath);
    AddNamed(outputs, defaults ? kDemoPngName : "--png", o.pngPath);
    AddNamed(outputs, "--raw", o.rawPath);
    AddNamed(outputs, "--state", o.statePath);
    AddNamed(outputs, "--video", o.videoPath);
    AddNamed(inputs, "--palette", o.palettePath);
    AddNamed(inputs, "--module", o.modulePath);
    CheckOutputs(p, outputs, inputs);
    CheckNamesFitFormats(p, o);
    CheckTerminal(p, o);
    return p.error().empty();
}

constexpr const char* kRecordHelp =
    "Render without a window: --gif an animated GIF (real time, 50 frames a\n"
    "second), --png the last frame, --video a video (real time, 70 frames a\n"
    "second), --raw every frame's 64000 bytes in buffer order (bottom row\n"
    "first), --state the flight state after the last step. At least one of\n"
    "them; any one FILE may be '-', standard output (the video's with\n"
    "--video-format), but not a terminal unless --force is given. A GIF's\n"
    "or PNG's name ends in its own ending, if it has one of a picture's.";
constexpr const char* kBenchHelp =
    "Time Render and Render + Step headless, and the host's work on each frame\n"
    "(palette conversion, GIF and video encoding), over seed 1 unless --seed\n"
    "says otherwise; print medians and frames per second, the machine and the\n"
    "draw path taken to standard output (with --json as JSON).";
constexpr const char* kDemoHelp =
    "Record the built-in 10-second demo flight over seed 1 to flyover.gif and\n"
    "its last frame to flyover.png, in the current folder or --output-dir;\n"
    "with any of record's outputs (--gif, --png, --raw, --state, --video), to\n"
    "those alone, relative names inside --output-dir.";
constexpr const char* kShareHelp =
    "Print the web page's address that replays the flight script FILE exactly,\n"
    "to send as a link: after '#', the seed (--seed, else the script's '# seed\n"
    "N' line) and the steps, in runs of equal steps, deflated, in base64url. A\n"
    "keyboard flight of a few hundred steps is a link of a few hundred\n"
    "characters; a mouse flight changes its inputs nearly every step, so its\n"
    "link grows by 4 to 5 characters a step (some 3000 for ten seconds), too\n"
    "long for some messengers. FILE may come before or after the flags.";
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
    // when it is missing; with `operandLast`, it may come after them instead.
    std::optional<std::string> Options::*operand = nullptr;
    const char* operandMissing = nullptr;
    bool operandLast = false;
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
    .flags = kInteractiveFlags,
    .check = CheckWindow,
    .run = RunInteractive,
};

constexpr CommandSpec<InteractiveOptions> kPlayCommand{
    .word = "play",
    .synopsis = "flyover play FILE",
    .help = PlayHelp,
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
    .refusal = " (it writes a GIF and a PNG); try 'flyover record --raw FILE'",
    .flags = kDemoFlags,
    .check = CheckDemo,
    .run = RunDemo,
};

bool CheckShare(FlagParser<ShareOptions>& p, ShareOptions& o) {
    const std::string bad = o.base ? BadLinkBase(*o.base) : "";
    if (!bad.empty()) {
        p.Fail("--base " + QuotedName(*o.base) + ": " + bad);
    }
    return p.error().empty();
}

constexpr CommandSpec<ShareOptions> kShareCommand{
    .word = "share",
    .synopsis = "flyover share FILE",
    .help = [] { return std::string(kShareHelp); },
    .needs = Needs::kLinks,
    .refusal = " (it needs zlib)",
    .flags = kShareFlags,
    .operand = &ShareOptions::scriptPath,
    .operandMissing = "give the flight script to share: flyover share FILE",
    .operandLast = true,
    .check = CheckShare,
    .run = RunShare,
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
    // The window's flags come first, or after its word.
    const bool flagsFirst = kSpec.word == kWindowWord && argv[1] != kWindowWord;
    int first = flagsFirst ? 1 : 2;
    int end = argc;
    Options options;
    const std::string missing = command + ": " +
                                (kSpec.operandMissing != nullptr ? kSpec.operandMissing : "") +
                                " (see '" + command + " --help')";
    if (kSpec.operand != nullptr) {
        if (argc > first && IsHelpFlag(argv[first])) {
            return help;
        }
        // "--" leaves FILE to the parser, for a name that starts with a dash;
        // a command whose FILE may come last looks there too.
        const auto isOperand = [](std::string_view arg) {
            return !arg.empty() && arg.substr(0, 2) != "--";
        };
        const std::string_view arg = argc > first ? argv[first] : "";
        if (isOperand(arg)) {
            options.*kSpec.operand = argv[first++];
        } else if (arg != "--" && kSpec.operandLast && argc > first && isOperand(argv[argc - 1])) {
            options.*kSpec.operand = argv[--end];
        } else if (arg != "--") {
            return UsageError{missing};
        }
    }
    FlagParser<Options> parser(command, kSpec.flags);
    if (flagsFirst) {
        parser.AlsoSuggest("--version");
    }
    if (!parser.Parse(end, argv, first, options)) {
        if (parser.helpAsked()) {
            return help;
        }
        return UsageError{parser.error()};
    }
    std::span<const std::string> operands = parser.operands();
    if (kSpec.operand != nullptr && !(options.*kSpec.operand)) {
        if (operands.empty() || operands.front().empty()) {
            return UsageError{missing};
        }
        options.*kSpec.operand = operands.front();
        operands = operands.subspan(1);
    }
    if (!operands.empty()) {
        parser.Fail("unexpected argument " + QuotedName(operands.front()));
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
        if (flag.hidden || !BuildHas(flag.needs)) {
            continue;
        }
        const FlagHelp* help = FindFlagHelp(flag.name);
        out.push_back({help->name, help->value, MeaningOf(*help), help->endings});
    }
    return out;
}

// Every word that names a command on the command line, for suggestions.
std::vector<std::string_view> CommandWords();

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
    Row<kWindowCommand>(), Row<kPlayCommand>(),  Row<kRecordCommand>(),  Row<kBenchCommand>(),
    Row<kDemoCommand>(),   Row<kShareCommand>(), Row<kPaletteCommand>(),
};

template <class Options>
constexpr bool EveryFlagHasHelp(const CommandSpec<Options>& command) {
    for (const Flag<Options>& flag : command.flags) {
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
              EveryFlagHasHelp(kDemoCommand) && EveryFlagHasHelp(kShareCommand) &&
              EveryFlagHasHelp(kPaletteCommand));

// "unknown command 'X'", with the nearest word if one is near.
std::string UnknownCommand(std::string_view word) {
    const std::vector<std::string_view> words = CommandWords();
    const std::string_view nearest = NearestName(word, words);
    return "unknown command " + QuotedName(word) +
           (nearest.empty() ? "" : "; did you mean " + QuotedName(nearest) + "?");
}

// `flyover help [COMMAND]`, -h and --help.
Command ParseHelp(int argc, const char* const* argv) {
    const std::string_view command = argv[1];
    if (argc > 3 || (argc == 3 && IsHelpFlag(command))) {
        return UsageError{"flyover help: unexpected argument " + QuotedName(argv[argc - 1]) +
                          " (see 'flyover help')"};
    }
    if (argc == 3) {
        std::string word = argv[2];
        if (IsHelpFlag(word)) {
            return HelpCommand{"help"};
        }
        word = word == "-V" || word == "--version" ? "version" : word;
        const std::vector<std::string_view> words = CommandWords();
        if (std::find(words.begin(), words.end(), word) != words.end()) {
            return HelpCommand{word};
        }
        return UsageError{"flyover help: " + UnknownCommand(word) + " (see 'flyover help')"};
    }
    return HelpCommand{};
}

std::vector<std::string_view> CommandWords() {
    std::vector<std::string_view> words;
    for (const CommandRow& row : kCommands) {
        if (BuildHas(row.needs) || row.refusal != nullptr) {
            words.push_back(row.word);
        }
    }
    words.insert(words.end(), {"help", "version"});
    return words;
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
            out.push_back({DocName(help.name), help.value, MeaningOf(help), help.endings});
        }
    }
    out.push_back({kHelpFlagHelp.name, kHelpFlagHelp.value, MeaningOf(kHelpFlagHelp)});
    return out;
}

// The last three follow the shell's convention of 128 plus the signal number: 1 for SIGHUP, 2 for
// SIGINT and 15 for SIGTERM.
const char* ExitCodes() {
    return "0 done\n"
           "1 a file could not be read or written, or a script is bad\n"
           "2 bad command line, or the module cannot be loaded\n"
           "129 hung up (SIGHUP; on Windows the console closed)\n"
           "130 interrupted (Ctrl-C, SIGINT)\n"
           "143 terminated (SIGTERM; on Windows Ctrl-Break, log-off, shutdown)\n";
}

const char* BuildNote() {
    return kVideoOutput ? nullptr : "This build has no video output: --video is refused.";
}

Command ParseCommandLine(int argc, const char* const* argv) {
    if (argc < 2) {
        return InteractiveOptions{};
    }
    const std::string_view command = argv[1];
    if (command == "help" || IsHelpFlag(command)) {
        return ParseHelp(argc, argv);
    }
    if (command == "--version" || command == "-V" || command == "version") {
        if (argc == 3 && IsHelpFlag(argv[2])) {
            return HelpCommand{"version"};
        }
        if (argc > 2) {
            return UsageError{"flyover " + std::string(command) + ": unexpected argument " +
                              QuotedName(argv[2])};
        }
        return VersionCommand{};
    }
    for (const CommandRow& row : kCommands) {
        // The window by its word, or by a first argument that is a flag.
        const bool named = row.word == kWindowWord
                               ? command == kWindowWord || (command.size() > 1 && command[0] == '-')
                               : command == row.word;
        if (!named) {
            continue;
        }
        if (!BuildHas(row.needs) && row.refusal != nullptr) {
            return UsageError{CommandName(row.word) + ": not available in this build of flyover" +
                              row.refusal};
        }
        return row.parse(argc, argv);
    }
    return UsageError{"flyover: " + UnknownCommand(command) + " (see 'flyover --help')"};
}

int RunCommand(const Command& command) {
    if (const auto* usage = std::get_if<UsageError>(&command)) {
        std::fprintf(stderr, "%s\n", usage->message.c_str());
        return 2;
    }
    if (const auto* help = std::get_if<HelpCommand>(&command)) {
        PrintResult(HelpText(help->command));
        return 0;
    }
    if (std::holds_alternative<VersionCommand>(command)) {
        PrintResult(VersionText());
        return 0;
    }
    for (const CommandRow& row : kCommands) {
        if (const std::optional<int> code = row.run(command)) {
            return *code;
        }
    }
    return 2;
}

}  // namespace flyover
