/*
 * Turns the arguments into one Command: the options of the chosen mode, a request for help, or a
 * UsageError with the message to show. ParseCommandLine picks a parser by the first argument, and
 * that parser loops over FlagParser::Next and stores each value in its options. FlagParser keeps
 * the first error and then ends the loop, so the parsers ignore the results of the single steps
 * and look at error() once at the end. Options never leave here half parsed: any error replaces
 * them. UsageText holds the help for the kind of build.
 */
#include "host/command_line.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string_view>
#include <system_error>

namespace flyover {
namespace {

// The largest 32-bit unsigned value, so the cast in Seed loses nothing. UsageText repeats this
// limit and the next two as plain text; change them together.
constexpr std::uint64_t kMaxSeed = 4294967295u;
constexpr std::uint64_t kMaxFrames = 2147483647u;
constexpr int kMaxScale = 8;

#if !defined(FLYOVER_IMAGE_OUTPUT)
#error "FLYOVER_IMAGE_OUTPUT must say whether this build has the GIF and PNG writers"
#endif
// Builds without image writers record raw frames and states only.
constexpr bool kImageOutput = FLYOVER_IMAGE_OUTPUT != 0;

// Plain decimal digits with a value from `low` to `high`.
bool ParseNumber(std::string_view text, std::uint64_t low, std::uint64_t high,
                 std::uint64_t& value) {
    // 20 digits are the most that a 64-bit value can have. Leading zeros count towards them: "007"
    // is 7, but 21 zeros are refused.
    if (text.empty() || text.size() > 20) {
        return false;
    }
    std::uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before the multiplication, so `v` never passes `high` and cannot overflow. With
        // `high` 4294967295, after 429496729 a last digit of 5 is taken and 6 refused.
        if (v > high / 10 || (v == high / 10 && digit > high % 10)) {
            return false;
        }
        v = v * 10 + digit;
    }
    // Only the finished number can be compared with `low`, as its first digits alone may be
    // smaller. `value` is left untouched on every failure.
    if (v < low) {
        return false;
    }
    value = v;
    return true;
}

// Whether two paths name one file: the same text, the same place once "." and
// ".." and symbolic links are resolved (the file need not exist yet), or two
// links to one existing file. A device such as /dev/null, written in place and
// never replaced, may take two outputs under two names.
bool SameFile(const std::string& a, const std::string& b) {
    // Needs no look at the disk, and comes before the test for devices: the same device name given
    // twice still counts as one file.
    if (a == b) {
        return true;
    }
    namespace fs = std::filesystem;
    std::error_code error;
    // Must come before fs::equivalent, which would call two names of one device the same.
    if (fs::is_character_file(a, error) && fs::is_character_file(b, error)) {
        return false;
    }
    // Finds hard and symbolic links, but only between files that exist. For others it reports an
    // error or false, and the paths are compared below.
    if (fs::equivalent(a, b, error) && !error) {
        return true;
    }
    std::error_code errorA;
    std::error_code errorB;
    // Made absolute first, so that a file that does not exist yet is still placed in its folder:
    // "out.gif" and "./out.gif" both become that name in the current folder.
    const fs::path placeA = fs::weakly_canonical(fs::absolute(a, errorA), errorA);
    const fs::path placeB = fs::weakly_canonical(fs::absolute(b, errorB), errorB);
    // A path that cannot be resolved counts as a different one, so the command line is not refused
    // for it.
    return !errorA && !errorB && placeA == placeB;
}

// Walks the arguments once, from left to right, and remembers the first error. Next hands out raw
// text; Number, Path, Seed and Scale check it and store it. After the loop the caller must ask
// error(), since Next returns false both at the end and on a failure.
class FlagParser {
  public:
    // `first` is 1 for the window, which has no command word, and 2 behind one. Only the pointer
    // to the arguments is kept, so they must outlive the parser.
    FlagParser(std::string command, int argc, const char* const* argv, int first)
        : command_(std::move(command)), argc_(argc), argv_(argv), next_(first) {}

    // The next flag and its value; false at the end or on an error.
    bool Next(std::string& flag, std::string& value,
              std::initializer_list<std::string_view> known) {
        // An error may also come from the caller's handling of the last value; testing it here
        // ends the loop for that as well.
        if (!error_.empty() || next_ >= argc_) {
            return false;
        }
        const std::string_view arg = argv_[next_++];
        // Fewer than three characters would be a bare "--" or a short flag such as "-s"; neither
        // is taken.
        if (arg.size() < 3 || arg.substr(0, 2) != "--") {
            return Fail("unexpected argument '" + std::string(arg) + "'");
        }
        // Splits at the first "=" only: "--gif=a=b.gif" has the value "a=b.gif". Without one,
        // substr takes the whole argument as the flag.
        const std::size_t equals = arg.find('=');
        flag = std::string(arg.substr(0, equals));
        bool found = false;
        for (const std::string_view k : known) {
            found = found || k == flag;
        }
        if (!found) {
            return Fail("unknown flag '" + flag + "'");
        }
        // The name is stored without its value, so "--seed=1 --seed 2" is caught too.
        if (!seen_.insert(flag).second) {
            return Fail(flag + " given twice");
        }
        // "--gif=" passes with an empty value here; Path and ParseNumber refuse it later.
        if (equals != std::string_view::npos) {
            // The other form takes the next argument unless that starts with "--", which means the
            // value was forgotten. A value that does start so can be given with "=". One dash is
            // no obstacle: "--seed -5" reaches ParseNumber and is refused as a number.
            value = std::string(arg.substr(equals + 1));
        } else if (next_ < argc_ && std::string_view(argv_[next_]).substr(0, 2) != "--") {
            value = argv_[next_++];
        } else {
            return Fail(flag + " needs a value");
        }
        return true;
    }

    // Later errors are dropped, as they often follow from the first. The result is false so that a
    // caller can return it directly.
    bool Fail(const std::string& what) {
        if (error_.empty()) {
            error_ = command_ + ": " + what + " (see 'flyover --help')";
        }
        return false;
    }

    // Names the range and the text given: "--scale must be a whole number from 1 to 8, not '9'".
    // `out` keeps its value on failure.
    bool Number(const std::string& flag, const std::string& value, std::uint64_t low,
                std::uint64_t high, std::uint64_t& out) {
        if (!ParseNumber(value, low, high, out)) {
            return Fail(flag + " must be a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high) + ", not '" + value + "'");
        }
        return true;
    }

    // Checks only that there is a name; whether the file can be opened shows when it is used.
    bool Path(const std::string& flag, const std::string& value, std::optional<std::string>& out) {
        if (value.empty()) {
            return Fail(flag + " needs a file name, not an empty one");
        }
        out = value;
        return true;
    }

    // 0 is a seed like any other, so only the empty optional means that none was given.
    bool Seed(const std::string& value, std::optional<std::uint32_t>& out) {
        std::uint64_t v = 0;
        if (!Number("--seed", value, 0, kMaxSeed, v)) {
            return false;
        }
        out = static_cast<std::uint32_t>(v);
        return true;
    }

    // `out` is written only for a valid value, so without the flag the default in the options
    // stands.
    bool Scale(const std::string& value, int& out) {
        std::uint64_t v = 0;
        if (!Number("--scale", value, 1, kMaxScale, v)) {
            return false;
        }
        out = static_cast<int>(v);
        return true;
    }

    // Empty as long as nothing failed.
    const std::string& error() const { return error_; }

  private:
    std::string command_;
    int argc_;
    const char* const* argv_;
    // The first argument not read yet. Next moves it by one for "--seed=5" and by two for "--seed
    // 5".
    int next_;
    std::set<std::string> seen_;
    std::string error_;
};

// The window's flags. As in the other parsers, the last else takes whatever flag has no branch of
// its own, so a flag added to the list needs its branch before it, or its value ends up in the
// palette path.
Command ParseInteractive(int argc, const char* const* argv, int first) {
    InteractiveOptions o;
    FlagParser p("flyover", argc, argv, first);
    std::string flag;
    std::string value;
    while (p.Next(flag, value, {"--seed", "--module", "--palette", "--dump-frame-on-pause"})) {
        if (flag == "--seed") {
            p.Seed(value, o.seed);
        } else if (flag == "--module") {
            p.Path(flag, value, o.modulePath);
        } else if (flag == "--dump-frame-on-pause") {
            p.Path(flag, value, o.dumpFrameOnPause);
        } else {
            p.Path(flag, value, o.palettePath);
        }
    }
    if (!p.error().empty()) {
        return UsageError{p.error()};
    }
    return o;
}

// Needs at least one output and refuses two that name one file; both are checked after the loop,
// when all flags are known.
Command ParseRecord(int argc, const char* const* argv) {
    RecordOptions o;
    FlagParser p("flyover record", argc, argv, 2);
    std::string flag;
    std::string value;
    while (p.Next(flag, value,
                  {"--seed", "--frames", "--script", "--gif", "--png", "--raw", "--state",
                   "--scale", "--module", "--palette"})) {
        std::uint64_t number = 0;
        // These two stay in the list of known flags in every build, so that the user reads why
        // they fail and not "unknown flag".
        if (!kImageOutput && (flag == "--gif" || flag == "--png")) {
            p.Fail(flag + " is not available in this build of flyover");
        } else if (flag == "--seed") {
            p.Seed(value, o.seed);
        } else if (flag == "--frames") {
            // Stored only when valid; otherwise the error ends the loop at the next call of Next.
            if (p.Number(flag, value, 1, kMaxFrames, number)) {
                o.frames = static_cast<std::int64_t>(number);
            }
        } else if (flag == "--script") {
            p.Path(flag, value, o.scriptPath);
        } else if (flag == "--gif") {
            p.Path(flag, value, o.gifPath);
        } else if (flag == "--png") {
            p.Path(flag, value, o.pngPath);
        } else if (flag == "--raw") {
            p.Path(flag, value, o.rawPath);
        } else if (flag == "--state") {
            p.Path(flag, value, o.statePath);
        } else if (flag == "--scale") {
            p.Scale(value, o.scale);
        } else if (flag == "--module") {
            p.Path(flag, value, o.modulePath);
        } else {
            p.Path(flag, value, o.palettePath);
        }
    }
    // One path is enough. The message names only flags that this build can carry out. A new kind
    // of output must be added to this test and to the table below.
    if (p.error().empty() && !o.gifPath && !o.pngPath && !o.rawPath && !o.statePath) {
        p.Fail(kImageOutput ? "nothing to record: give --gif, --png, --raw or --state"
                            : "nothing to record: give --raw or --state");
    }
    // Two outputs in one file would leave only the one renamed last.
    const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
        {"--gif", &o.gifPath},
        {"--png", &o.pngPath},
        {"--raw", &o.rawPath},
        {"--state", &o.statePath}};
    constexpr std::size_t kOutputs = sizeof outputs / sizeof outputs[0];
    // Compares each pair once: four outputs make 3 + 2 + 1 = 6 pairs. After an earlier error this
    // still runs, but Fail keeps the first message.
    for (std::size_t i = 0; i < kOutputs; ++i) {
        for (std::size_t j = i + 1; j < kOutputs; ++j) {
            // Both must be given before the second dereference, which reads the path inside the
            // optional.
            if (*outputs[i].second && *outputs[j].second &&
                SameFile(**outputs[i].second, **outputs[j].second)) {
                p.Fail(std::string(outputs[i].first) + " and " + outputs[j].first +
                       " name the same file");
            }
        }
    }
    if (!p.error().empty()) {
        return UsageError{p.error()};
    }
    return o;
}

// Has its own upper limit for --frames, and takes neither --scale nor --palette: those are unknown
// flags here.
Command ParseBench(int argc, const char* const* argv) {
    BenchOptions o;
    FlagParser p("flyover bench", argc, argv, 2);
    std::string flag;
    std::string value;
    while (p.Next(flag, value, {"--frames", "--seed", "--module"})) {
        std::uint64_t number = 0;
        if (flag == "--frames") {
            if (p.Number(flag, value, 1, static_cast<std::uint64_t>(kMaxBenchFrames), number)) {
                o.frames = static_cast<std::int64_t>(number);
            }
        } else if (flag == "--seed") {
            p.Seed(value, o.seed);
        } else {
            p.Path(flag, value, o.modulePath);
        }
    }
    if (!p.error().empty()) {
        return UsageError{p.error()};
    }
    return o;
}

// Reached only in builds with image writers. There are no flags for outputs, so nothing is checked
// for missing or equal files.
Command ParseDemo(int argc, const char* const* argv) {
    DemoOptions o;
    FlagParser p("flyover demo", argc, argv, 2);
    std::string flag;
    std::string value;
    while (p.Next(flag, value, {"--seed", "--scale", "--module", "--palette"})) {
        if (flag == "--seed") {
            p.Seed(value, o.seed);
        } else if (flag == "--scale") {
            p.Scale(value, o.scale);
        } else if (flag == "--module") {
            p.Path(flag, value, o.modulePath);
        } else {
            p.Path(flag, value, o.palettePath);
        }
    }
    if (!p.error().empty()) {
        return UsageError{p.error()};
    }
    return o;
}

}  // namespace

// Only the first argument decides the mode, so a command word must come before its flags.
Command ParseCommandLine(int argc, const char* const* argv) {
    if (argc < 2) {
        return InteractiveOptions{};
    }
    const std::string_view command = argv[1];
    // Tested before the general "--" case below, where --help would be an unknown flag.
    if (command == "help" || command == "--help" || command == "-h") {
        if (argc > 2) {
            return UsageError{"flyover help: unexpected argument '" + std::string(argv[2]) + "'"};
        }
        return HelpCommand{};
    }
    if (command == "record") {
        return ParseRecord(argc, argv);
    }
    if (command == "bench") {
        return ParseBench(argc, argv);
    }
    if (command == "demo") {
        // Refused before its flags are read, so the user gets this reason even if they are wrong
        // too.
        if (!kImageOutput) {
            return UsageError{
                "flyover demo: not available in this build of flyover (it writes a GIF and a "
                "PNG); try 'flyover record --raw FILE'"};
        }
        return ParseDemo(argc, argv);
    }
    // No command word: the window. Reading starts at 1 because this first argument is already a
    // flag.
    if (command.substr(0, 2) == "--") {
        return ParseInteractive(argc, argv, 1);
    }
    return UsageError{"flyover: unknown command '" + std::string(command) +
                      "' (see 'flyover --help')"};
}

// Returns a string literal, which lives as long as the program and must not be freed. The
// preprocessor chooses the text by the same macro that sets kImageOutput, so the flags described
// have to match what the parsers accept in each kind of build.
const char* UsageText() {
#if FLYOVER_IMAGE_OUTPUT
    // Adjacent literals join into one string, so each line needs its own "\n", and the gamepad
    // lines can drop out on Windows without breaking the rest.
    return "flyover: fly over a random fractal landscape.\n"
           "\n"
           "usage:\n"
           "  flyover [--seed N] [--module PATH] [--palette FILE]\n"
           "      Fly in a window, 70 steps a second:\n"
           "        arrow keys  Left/Right turn, Up/Down speed up and slow down; turning\n"
           "                    and speed last until steered back\n"
           "        mouse       hold the left button: right or left of the centre turns,\n"
           "                    above or below speeds up or slows down, the more the\n"
           "                    farther out; the wheel nudges the speed\n"
#if !defined(_WIN32)
           "        gamepad     left stick as the mouse, D-pad as the arrow keys,\n"
           "                    Start pauses, Back starts a new landscape\n"
#endif
           "        Space pause   N new landscape   F12 save the frame as a PNG here\n"
           "        R record the flight as a script here (restarts this seed's first\n"
           "          landscape; R again stops; replay with 'flyover record --script')\n"
           "        F11 or Alt+Enter full screen   Esc quit\n"
           "  flyover record [--seed N] [--frames N] [--script FILE] [--gif FILE] [--png FILE]\n"
           "                 [--raw FILE] [--state FILE] [--scale K] [--module PATH]\n"
           "                 [--palette FILE]\n"
           "      Render without a window: --gif an animated GIF (real time, 50 frames a\n"
           "      second), --png the last frame, --raw every frame's 64000 bytes in buffer\n"
           "      order (bottom row first), --state the flight state after the last step.\n"
           "      At least one of them.\n"
           "  flyover bench [--frames N] [--seed N] [--module PATH]\n"
           "      Time Render and Render + Step headless; print medians and frames per second.\n"
           "  flyover demo [--seed N] [--scale K] [--module PATH] [--palette FILE]\n"
           "      Record the built-in 10-second demo flight to flyover.gif and its last\n"
           "      frame to flyover.png in the current folder.\n"
           "  flyover help\n"
           "\n"
           "options:\n"
           "  --seed N        the calendar time (0 to 4294967295) that picks the landscape and\n"
           "                  its colours; default: the real time\n"
           "  --frames N      frames to record (1 to 2147483647); default: the script's length,\n"
           "                  or 700 (10 s at 70 steps a second) without a script; bench: 700\n"
           "  --script FILE   a flight script, one line per frame: 'TURN SPEED [KEYS]' (two\n"
           "                  32-bit integers, KEYS letters of L R U D or '-'), or 'idle';\n"
           "                  blank and '#' lines are skipped; after its end, frames are idle;\n"
           "                  a '# seed N' line before the first step is the seed when no\n"
           "                  --seed is given\n"
           "  --scale K       enlarge GIF and PNG output K times (1 to 8); default 1\n"
           "  --module PATH   the terrain module; default: the one beside flyover\n"
           "  --palette FILE  a GIMP .gpl or JASC .pal palette; default: the built-in one\n"
           "  --state FILE    write the camera and flight state after the last step as text\n"
           "                  lines: posX, posY, heading, turnRate, speed, thrust (each float\n"
           "                  as a hex float, then its decimal in brackets), paletteBase\n"
           "\n"
           "exit codes: 0 done, 1 a file could not be read or written, 2 bad command line or\n"
           "module, 130 / 143 recording interrupted (the files hold the frames so far).\n";
#else
    // A build without window and image writers (the Windows one).
    return "flyover: fly over a random fractal landscape (this build records raw frames\n"
           "and flight states; it has no window and no GIF or PNG output).\n"
           "\n"
           "usage:\n"
           "  flyover record [--seed N] [--frames N] [--script FILE] [--raw FILE]\n"
           "                 [--state FILE] [--module PATH]\n"
           "      Render without a window: --raw every frame's 64000 bytes in buffer order\n"
           "      (bottom row first), --state the flight state after the last step. At\n"
           "      least one of them.\n"
           "  flyover bench [--frames N] [--seed N] [--module PATH]\n"
           "      Time Render and Render + Step headless; print medians and frames per second.\n"
           "  flyover help\n"
           "\n"
           "Not available in this build: the window, demo, --gif and --png. --scale and\n"
           "--palette are accepted, so that command lines work with every build, and\n"
           "change nothing here.\n"
           "\n"
           "options:\n"
           "  --seed N        the calendar time (0 to 4294967295) that picks the landscape and\n"
           "                  its colours; default: the real time\n"
           "  --frames N      frames to record (1 to 2147483647); default: the script's length,\n"
           "                  or 700 (10 s at 70 steps a second) without a script; bench: 700\n"
           "  --script FILE   a flight script, one line per frame: 'TURN SPEED [KEYS]' (two\n"
           "                  32-bit integers, KEYS letters of L R U D or '-'), or 'idle';\n"
           "                  blank and '#' lines are skipped; after its end, frames are idle\n"
           "  --state FILE    write the camera and flight state after the last step as text\n"
           "                  lines: posX, posY, heading, turnRate, speed, thrust (each float\n"
           "                  as a hex float, then its decimal in brackets), paletteBase\n"
           "  --module PATH   the terrain module; default: the one beside flyover\n"
           "\n"
           "exit codes: 0 done, 1 a file could not be read or written, 2 bad command line or\n"
           "module, 130 / 143 recording interrupted (the files hold the frames so far).\n";
#endif
}

}  // namespace flyover
