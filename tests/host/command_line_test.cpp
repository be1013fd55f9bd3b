// The flyover program from the outside: exit codes, the one-line errors, the
// files that appear (and those that must not), and what the files hold.
#include "cli/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli/help_text.h"
#include "cli/nearest_name.h"
#include "flights/demo_flight.h"
#include "host_test_support.h"
#include "output/gif_writer.h"
#include "output/video_writer.h"
#include "picture/palette.h"
#include "terrainview/view_object.h"

namespace {

using hosttest::RunResult;

std::vector<hosttest::Rgb> BuiltInColours() {
    std::vector<hosttest::Rgb> out;
    for (const flyover::Rgb& c : flyover::BuiltInPalette()) {
        out.push_back({c.r, c.g, c.b});
    }
    return out;
}

// The whole number that follows `prefix` in `text`, or -1.
long long NumberAfter(const std::string& text, const std::string& prefix) {
    const std::size_t at = text.find(prefix);
    if (at == std::string::npos) {
        return -1;
    }
    std::size_t i = at + prefix.size();
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    long long value = -1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = (value < 0 ? 0 : value * 10) + (text[i] - '0');
    }
    return value;
}

int LineCount(const std::string& text) {
    int lines = 0;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

// How many GIF frames a flight of `steps` frames gives: the kept steps, plus
// the last one when it is not among them.
std::size_t GifFramesFor(std::int64_t steps) {
    std::size_t n = 0;
    for (std::int64_t s = 0; s < steps; ++s) {
        n += flyover::GifKeepsStep(s) ? 1 : 0;
    }
    return n + (flyover::GifKeepsStep(steps - 1) ? 0 : 1);
}

// The raw frames that the GIF shows, in order.
std::vector<std::int64_t> GifSteps(std::int64_t steps) {
    std::vector<std::int64_t> out;
    for (std::int64_t s = 0; s < steps; ++s) {
        if (flyover::GifKeepsStep(s)) {
            out.push_back(s);
        }
    }
    if (out.back() != steps - 1) {
        out.push_back(steps - 1);
    }
    return out;
}

const std::uint8_t* RawFrame(const std::string& raw, std::int64_t n) {
    return reinterpret_cast<const std::uint8_t*>(raw.data()) + n * tv::kFrameBytes;
}

hosttest::RunOptions InFolder(const std::string& folder, long long fileSizeLimit = -1) {
    hosttest::RunOptions options;
    options.workingFolder = folder;
    options.fileSizeLimit = fileSizeLimit;
    return options;
}

// What raw frame `n` looks like in the built-in colours, scaled up.
std::vector<hosttest::Rgb> RawColours(const std::string& raw, std::int64_t n, int scale) {
    return hosttest::ColoursOf(hosttest::PictureOf(RawFrame(raw, n), scale), BuiltInColours());
}

// The same in the window's 4:3 shape, as pictures are saved by default.
std::vector<hosttest::Rgb> WindowColours(const std::string& raw, std::int64_t n, int scale) {
    return hosttest::ColoursOf(hosttest::WindowPictureOf(RawFrame(raw, n), scale),
                               BuiltInColours());
}

// A colour table's colours in a fixed order, whatever the file's order.
std::vector<hosttest::Rgb> Sorted(std::vector<hosttest::Rgb> colours) {
    std::sort(colours.begin(), colours.end());
    return colours;
}

struct BadInvocation {
    const char* what;
    std::vector<std::string> args;  // after the program's name; %s is the scratch folder
    int exitCode;
    std::string error;  // a part of the one line on stderr
};

class FlyoverCliTest : public ::testing::Test {
  protected:
    // What the scratch folder holds before the program runs; a run that fails
    // must leave it so.
    void SetUp() override { fixtures = hosttest::ListFolder(folder.path()); }

    std::string Expand(const std::string& arg) const {
        std::string out = arg;
        const std::size_t at = out.find("%s");
        if (at != std::string::npos) {
            out.replace(at, 2, folder.path());
        }
        return out;
    }

    RunResult Flyover(const std::vector<std::string>& args,
                      const hosttest::RunOptions& options = {}) const {
        std::vector<std::string> argv = {hosttest::FlyoverPath()};
        for (const std::string& a : args) {
            argv.push_back(Expand(a));
        }
        return hosttest::Run(argv, options);
    }

    hosttest::ScratchFolder folder;
    std::vector<std::string> fixtures;
};

TEST_F(FlyoverCliTest, BadInvocationsFailWithOneLineAndNoFile) {
    hosttest::WriteFile(folder / "not_a_library.so", "this is text, not a library\n");
    hosttest::WriteFile(folder / "nul.txt", std::string("0 0 U\n\0\n", 8));
    hosttest::WriteFile(folder / "bad.txt", "0 0 U\n# fine\n1 2 X\n");
    hosttest::WriteFile(folder / "long.txt", "0 0\n" + std::string(100000, '7') + "\n");
    hosttest::WriteFile(folder / "bad.gpl", "GIMP Palette\n1 2 3\n1 2 300\n");
    hosttest::WriteFile(folder / "empty.so", "");
    hosttest::WriteFile(folder / "my.flight", "0 0 U\n");
    hosttest::WriteFile(folder / "my.gpl", "GIMP Palette\n1 2 3\n");
    ASSERT_EQ(link((folder / "my.flight").c_str(), (folder / "hard.flight").c_str()), 0);
    ASSERT_EQ(symlink("my.gpl", (folder / "soft.gpl").c_str()), 0);
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    // The module cut off inside what the loader maps, and the module marked as built for
    // another machine (64-bit ARM, ELF machine 183).
    const std::string module = hosttest::ReadFile(hosttest::ModulePath());
    hosttest::WriteFile(folder / "truncated.so", module.substr(0, 16384));
    std::string foreign = module;
    foreign[18] = static_cast<char>(183);
    foreign[19] = 0;
    hosttest::WriteFile(folder / "foreign.so", foreign);
    fixtures = hosttest::ListFolder(folder.path());
    const std::string noGetClass = hosttest::FixtureLibraryPath("no_get_class_module");
    const std::string nullGetClass = hosttest::FixtureLibraryPath("null_get_class_module");
    const std::string throwingGetClass = hosttest::FixtureLibraryPath("throwing_get_class_module");
    const std::string crashingGetClass = hosttest::FixtureLibraryPath("crashing_get_class_module");
    const std::string bareView = hosttest::FixtureLibraryPath("bare_view_module");
    const BadInvocation cases[] = {
        {"unknown flag",
         {"record", "--gif", "%s/o.gif", "--bogus", "1"},
         2,
         "unknown flag '--bogus'"},
        {"unknown command", {"fly"}, 2, "unknown command 'fly'"},
        {"repeated flag",
         {"record", "--gif", "%s/a.gif", "--gif", "%s/b.gif"},
         2,
         "--gif given twice"},
        {"missing value", {"record", "--gif"}, 2, "--gif needs a value"},
        {"flag as value", {"record", "--gif", "--png", "%s/o.png"}, 2, "--gif needs a value"},
        {"negative frames",
         {"record", "--frames", "-1", "--gif", "%s/o.gif"},
         2,
         "--frames must be a whole number from 1 to 2147483647, not '-1'"},
        {"zero frames", {"record", "--frames", "0", "--gif", "%s/o.gif"}, 2, "--frames must be"},
        {"huge frames",
         {"record", "--frames", "2147483648", "--gif", "%s/o.gif"},
         2,
         "--frames must be"},
        {"bad seed",
         {"record", "--seed", "12x", "--gif", "%s/o.gif"},
         2,
         "--seed must be a whole number from 0 to 4294967295, not '12x'"},
        {"seed too big",
         {"record", "--seed", "4294967296", "--gif", "%s/o.gif"},
         2,
         "--seed must be"},
        {"signed seed", {"record", "--seed=+1", "--gif", "%s/o.gif"}, 2, "--seed must be"},
        {"zero scale",
         {"record", "--scale", "0", "--gif", "%s/o.gif"},
         2,
         "--scale must be a whole number from 1 to 8, not '0'"},
        {"scale too big", {"demo", "--scale", "9"}, 2, "--scale must be"},
        {"scale far too big",
         {"record", "--scale", "80", "--gif", "%s/o.gif"},
         2,
         "--scale must be"},
        {"seed just too big",
         {"record", "--seed", "4294967299", "--gif", "%s/o.gif"},
         2,
         "--seed must be"},
        {"nothing to record", {"record", "--frames", "5"}, 2, "nothing to record"},
        {"state needs a value", {"record", "--state"}, 2, "--state needs a value"},
        {"raw and state in one file",
         {"record", "--raw", "%s/o", "--state", "%s/o"},
         2,
         "--raw and --state name the same file"},
        {"state in a missing folder",
         {"record", "--frames", "3", "--raw", "%s/o.raw", "--state", "%s/no/such/o.state"},
         1,
         "cannot create '%s/no/such/o.state': No such file or directory"},
        {"state to a full disk",
         {"record", "--frames", "3", "--raw", "%s/o.raw", "--state", "/dev/full"},
         1,
         "cannot write '/dev/full': No space left on device"},
        {"two outputs in one file",
         {"record", "--gif", "%s/o", "--raw", "%s/o"},
         2,
         "--gif and --raw name the same file"},
        {"two spellings of one file",
         {"record", "--png", "%s/o", "--raw", "%s/./o"},
         2,
         "--png and --raw name the same file"},
        {"one file, absolute and relative",
         {"record", "--gif", "o.gif", "--png", "%s/o.gif"},
         2,
         "--gif and --png name the same file"},
        {"stray argument", {"bench", "extra"}, 2, "unexpected argument 'extra'"},
        {"missing module",
         {"record", "--module", "%s/nothing.so", "--gif", "%s/o.gif"},
         2,
         "nothing.so': no such file"},
        {"module not a library",
         {"record", "--module", "%s/not_a_library.so", "--gif", "%s/o.gif"},
         2,
         "not_a_library.so': not a loadable library"},
        {"module without GetClass",
         {"record", "--module", noGetClass, "--gif", "%s/o.gif"},
         2,
         "the library has no GetClass function"},
        {"module whose GetClass gives null",
         {"record", "--module", nullGetClass, "--gif", "%s/o.gif"},
         2,
         "GetClass returned no view object"},
        {"module is a folder",
         {"bench", "--module", "%s"},
         2,
         "module '%s' is a folder, not a file"},
        {"output in a missing folder",
         {"record", "--frames", "3", "--gif", "%s/no/such/o.gif"},
         1,
         "cannot create '%s/no/such/o.gif': No such file or directory"},
        {"output is a folder",
         {"record", "--frames", "3", "--png", "%s"},
         1,
         "flyover: '%s' is a folder, not a file"},
        {"full disk",
         {"record", "--frames", "3", "--raw", "/dev/full"},
         1,
         "cannot write '/dev/full': No space left on device"},
        {"full disk for the GIF",
         {"record", "--frames", "3", "--gif", "/dev/full", "--png", "%s/o.png"},
         1,
         "cannot write '/dev/full': No space left on device"},
        {"missing script",
         {"record", "--script", "%s/none.txt", "--gif", "%s/o.gif"},
         1,
         "script '%s/none.txt': No such file or directory"},
        {"script with a NUL byte",
         {"record", "--script", "%s/nul.txt", "--gif", "%s/o.gif"},
         1,
         "%s/nul.txt:2: NUL byte"},
        {"bad script line",
         {"record", "--script", "%s/bad.txt", "--gif", "%s/o.gif", "--raw", "%s/o.raw"},
         1,
         "%s/bad.txt:3: KEYS 'X' holds 'X'"},
        {"very long script line",
         {"record", "--script", "%s/long.txt", "--raw", "%s/o.raw"},
         1,
         "%s/long.txt:2: line is longer than 4096 bytes"},
        {"bad palette",
         {"record", "--palette", "%s/bad.gpl", "--png", "%s/o.png"},
         1,
         "%s/bad.gpl:3: expected a colour"},
        {"missing palette",
         {"demo", "--palette", "%s/none.gpl"},
         1,
         "palette '%s/none.gpl': No such file"},
        // A folder where a file was meant: the same words from every reader.
        {"script is a folder",
         {"record", "--script", "%s", "--gif", "%s/o.gif"},
         1,
         "script '%s' is a folder, not a file"},
        {"palette is a folder",
         {"record", "--palette", "%s", "--gif", "%s/o.gif"},
         1,
         "palette '%s' is a folder, not a file"},
        {"played script is a folder", {"play", "%s"}, 1, "script '%s' is a folder, not a file"},
        {"empty module file",
         {"record", "--module", "%s/empty.so", "--gif", "%s/o.gif"},
         2,
         "empty.so': not a loadable library"},
        {"output name too long",
         {"record", "--frames", "2", "--gif", "%s/" + std::string(300, 'n') + ".gif"},
         1,
         "File name too long"},
        {"empty output name", {"record", "--png="}, 2, "--png needs a file name"},
        {"flag of another command", {"bench", "--gif", "%s/o.gif"}, 2, "unknown flag '--gif'"},
        // Outputs over inputs, by any spelling.
        {"output over the script",
         {"record", "--script", "%s/my.flight", "--raw", "%s/my.flight"},
         2,
         "--raw would overwrite the script '%s/my.flight', which it names"},
        {"output over the palette, by another spelling",
         {"record", "--palette", "%s/my.gpl", "--png", "%s//my.gpl"},
         2,
         "--png would overwrite the palette"},
        {"output over a hard link of the script",
         {"record", "--script", "%s/my.flight", "--state", "%s/hard.flight"},
         2,
         "--state would overwrite the script '%s/my.flight'"},
        {"output through a symbolic link to the palette",
         {"record", "--palette", "%s/my.gpl", "--gif", "%s/soft.gpl"},
         2,
         "--gif would overwrite the palette '%s/my.gpl'"},
        {"output over the module",
         {"record", "--module", "%s/empty.so", "--raw", "%s/./empty.so"},
         2,
         "--raw would overwrite the module '%s/empty.so'"},
        {"the reproducer: script, palette, state and png over each other",
         {"record", "--script", "%s/my.flight", "--palette", "%s/my.gpl", "--state", "%s/my.flight",
          "--png", "%s/my.gpl"},
         2,
         "would overwrite the"},
        // Names are shown escaped: no line break, no terminal command.
        {"control characters in an output name",
         {"record", "--frames", "2", "--png", "nodir\n/x\x1b[31m.png"},
         1,
         "cannot create 'nodir\\x0a/x\\x1b[31m.png': No such file or directory"},
        {"control characters in a flag",
         {"record", "--gif\r\x1b[2J", "o.gif"},
         2,
         "unknown flag '--gif\\x0d\\x1b[2J'"},
        {"control characters in a number",
         {"record", "--seed", "1\n2", "--gif", "o.gif"},
         2,
         "not '1\\x0a2'"},
        {"control characters in a script's name",
         {"record", "--script", "%s/none\x07.txt", "--gif", "%s/o.gif"},
         1,
         "script '%s/none\\x07.txt': No such file or directory"},
        // Inputs that are not files, and libraries that cannot be loaded here.
        {"module is a pipe",
         {"record", "--module", "%s/fifo", "--raw", "%s/o.raw"},
         2,
         "fifo': not a regular file"},
        {"palette is a pipe",
         {"record", "--palette", "%s/fifo", "--png", "%s/o.png"},
         1,
         "palette '%s/fifo': not a regular file"},
        {"module cut short",
         {"record", "--module", "%s/truncated.so", "--raw", "%s/o.raw"},
         2,
         "truncated.so': not a loadable library (the file is cut short"},
        {"module for another machine",
         {"record", "--module", "%s/foreign.so", "--raw", "%s/o.raw"},
         2,
         "foreign.so': not a loadable library (built for ARM (64-bit); this flyover runs on"},
        {"module whose GetClass throws",
         {"record", "--module", throwingGetClass, "--raw", "%s/o.raw"},
         2,
         "GetClass threw an exception; the fault is in the module"},
        {"module whose GetClass crashes",
         {"record", "--module", crashingGetClass, "--raw", "%s/o.raw"},
         2,
         "; the fault is in the module"},
        // Only the module built with flyover is known to have a camera past
        // ViewObject's members.
        {"state of another module's view",
         {"record", "--frames", "2", "--module", bareView, "--raw", "%s/o.raw", "--state",
          "%s/o.state"},
         2,
         "is not the terrain module built with this flyover"},
        {"play without a script", {"play"}, 2, "flyover play: give the flight script to play"},
        {"play with a flag first",
         {"play", "--seed", "3", "%s/bad.txt"},
         2,
         "flyover play: give the flight script to play first"},
        {"play, flag of another command",
         {"play", "%s/bad.txt", "--frames", "3"},
         2,
         "flyover play: unknown flag '--frames'"},
        {"play a missing script",
         {"play", "%s/missing.flight"},
         1,
         "script '%s/missing.flight': No such file or directory"},
        {"play a bad script", {"play", "%s/bad.txt"}, 1, "%s/bad.txt:3: KEYS 'X' holds 'X'"},
        {"help for no such command", {"help", "fly"}, 2, "flyover help: unknown command 'fly'"},
        {"help for two commands", {"help", "record", "bench"}, 2, "unexpected argument 'bench'"},
        // Read left to right: a fault before --help is still a fault.
        {"help after a bad flag",
         {"record", "--bogus", "--help"},
         2,
         "flyover record: unknown flag '--bogus' (see 'flyover record --help')"},
        {"switch with a value",
         {"record", "--quiet=yes", "--raw", "%s/o.raw"},
         2,
         "--quiet takes no value"},
        {"--at with --frames",
         {"record", "--at", "3", "--frames", "4", "--raw", "%s/o.raw"},
         2,
         "--at and --frames do not go together"},
        {"--at with numbered PNGs",
         {"record", "--at", "3", "--png", "%s/o.png", "--png-every", "2"},
         2,
         "--at and --png-every do not go together"},
        {"numbered PNGs without --png",
         {"record", "--png-frames", "1-2", "--raw", "%s/o.raw"},
         2,
         "--png-frames needs --png"},
        {"numbered PNGs to standard output",
         {"record", "--png", "-", "--png-every", "2"},
         2,
         "numbered PNGs need a file name, not '-'"},
        {"numbered PNGs past the flight",
         {"record", "--frames", "5", "--png", "%s/o.png", "--png-frames", "3-5"},
         2,
         "--png-frames ends at frame 5, but --frames 5 ends at frame 4"},
        {"two outputs on standard output",
         {"record", "--raw", "-", "--state", "-"},
         2,
         "--raw and --state cannot both go to standard output"},
        {"numbered PNGs in a missing folder",
         {"record", "--frames", "3", "--png", "%s/no/o.png", "--png-every", "1"},
         1,
         "cannot create '%s/no/o-000000.png': No such file or directory"},
        {"a failure under --quiet",
         {"record", "--quiet", "--frames", "3", "--gif", "%s/no/such/o.gif"},
         1,
         "cannot create '%s/no/such/o.gif'"},
        {"version with an argument", {"--version", "x"}, 2, "unexpected argument 'x'"},
        {"palette with a bad seed", {"palette", "--seed", "-1"}, 2, "--seed must be"},
        {"palette of a flag it lacks", {"palette", "--frames", "2"}, 2, "unknown flag"},
        {"palette of a missing module",
         {"palette", "--seed", "1", "--module", "%s/nothing.so"},
         2,
         "nothing.so': no such file"},
        // One wording for every unknown name, with the nearest valid one when
        // one is near, and none when two are as near or none is.
        {"flag one letter off",
         {"record", "--seeed", "3", "--raw", "%s/o.raw"},
         2,
         "flyover record: unknown flag '--seeed'; did you mean '--seed'? (see 'flyover record "
         "--help')"},
        {"flag with two letters swapped",
         {"record", "--frmaes", "3", "--raw", "%s/o.raw"},
         2,
         "unknown flag '--frmaes'; did you mean '--frames'?"},
        {"long flag with one dash", {"bench", "-seed", "3"}, 2, "did you mean '--seed'?"},
        {"flag begun", {"demo", "--outp", "x"}, 2, "did you mean '--output-dir'?"},
        {"short flag near two", {"record", "-s", "3"}, 2, "flyover record: unknown flag '-s' (see"},
        {"short flag first", {"-s"}, 2, "flyover: unknown flag '-s' (see 'flyover --help')"},
        {"window flag one letter off", {"--seeed", "3"}, 2, "did you mean '--seed'?"},
        {"window by its word", {"window", "--seeed", "3"}, 2, "did you mean '--seed'?"},
        {"version misspelt", {"--verison"}, 2, "did you mean '--version'?"},
        {"flag far from every other",
         {"record", "--bogus", "--raw", "%s/o.raw"},
         2,
         "flyover record: unknown flag '--bogus' (see"},
        {"command one letter off",
         {"recrod", "--raw", "%s/o.raw"},
         2,
         "flyover: unknown command 'recrod'; did you mean 'record'? (see 'flyover --help')"},
        {"help for a command one letter off",
         {"help", "plat"},
         2,
         "flyover help: unknown command 'plat'; did you mean 'play'? (see 'flyover help')"},
        {"argument after the end of the flags",
         {"record", "--raw", "%s/o.raw", "--", "extra"},
         2,
         "flyover record: unexpected argument 'extra'"},
        {"flag after the end of the flags",
         {"bench", "--", "--frames", "3"},
         2,
         "flyover bench: unexpected argument '--frames'"},
        {"play with nothing after the end of the flags",
         {"play", "--"},
         2,
         "flyover play: give the flight script to play first"},
        // An output's name fits its format.
        {"PNG under a GIF's name",
         {"record", "--png", "%s/x.gif"},
         2,
         "--png '%s/x.gif' must end in .png, not .gif"},
        {"GIF under a PNG's name, any case",
         {"record", "--gif", "%s/x.PNG"},
         2,
         "--gif '%s/x.PNG' must end in .gif, not .png"},
        {"PNG under a JPEG's name",
         {"record", "--png", "%s/x.jpg"},
         2,
         "--png '%s/x.jpg' must end in .png, not .jpg"},
        {"raw frames under a video's name",
         {"record", "--raw", "%s/x.mp4"},
         2,
         "--raw '%s/x.mp4' must not end in .mp4, a picture's or a video's: raw frames are "
         "neither"},
        {"state under a PNG's name",
         {"record", "--state", "%s/x.png"},
         2,
         "--state '%s/x.png' must not end in .png"},
        {"demo's PNG under a GIF's name",
         {"demo", "--png", "%s/x.gif"},
         2,
         "flyover demo: --png '%s/x.gif' must end in .png"},
        // A video on standard output says its format.
        {"video stream without a format",
         {"record", "--video", "-"},
         2,
         "--video - needs --video-format mp4, webm or mkv"},
        {"video format of another ending",
         {"record", "--video", "%s/v.mp4", "--video-format", "webm"},
         2,
         "--video-format 'webm' does not fit --video '%s/v.mp4', which ends in .mp4"},
        {"video format without a video",
         {"record", "--video-format", "mp4", "--raw", "%s/o.raw"},
         2,
         "--video-format needs --video"},
        {"video format unknown",
         {"record", "--video", "-", "--video-format", "avi"},
         2,
         "--video-format must be mp4, webm or mkv, not 'avi'"},
        // Standard input holds one file.
        {"script and palette both from standard input",
         {"record", "--script", "-", "--palette", "-", "--raw", "%s/o.raw"},
         2,
         "--script - and --palette - cannot both read standard input"},
        {"played script and palette both from standard input",
         {"play", "-", "--palette", "-"},
         2,
         "flyover play: the script - and --palette - cannot both read standard input"},
        // demo's outputs are checked as record's.
        {"demo's outputs in one file",
         {"demo", "--gif", "%s/o", "--raw", "%s/o"},
         2,
         "flyover demo: --gif and --raw name the same file"},
        {"demo over its palette",
         {"demo", "--palette", "%s/my.gpl", "--png", "%s/my.gpl"},
         2,
         "--png would overwrite the palette"},
        {"demo's output folder where a file is",
         {"demo", "--output-dir", "%s/my.gpl"},
         1,
         "--output-dir: cannot create the folder '%s/my.gpl': a file of that name is in the way"},
        {"demo's output folder under a file",
         {"demo", "--output-dir", "%s/my.gpl/shots"},
         1,
         "--output-dir: cannot create the folder '%s/my.gpl/shots': Not a directory"},
    };
    for (const BadInvocation& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = Flyover(c.args, InFolder(folder.path()));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(LineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(Expand(c.error)), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(hosttest::ListFolder(folder.path()), fixtures);
    }
}

// The window's own flags, for the window and for play: the size at its
// edges, the switch that takes no value, the output folder, and play's file.
struct WindowFlags {
    std::vector<std::string> args;  // after the program's name
    int width, height;              // -1: refused, with `error` in the message
    bool fullscreen;
    std::string outputDir;
    std::string playPath;
    std::string error;
};

TEST(FlyoverCommandLineTest, WindowFlagsParseForTheWindowAndForPlay) {
    const WindowFlags cases[] = {
        {{}, 0, 0, false, "", "", ""},
        {{"--size", "640x480"}, 640, 480, false, "", "", ""},
        {{"--size=160x120", "--fullscreen"}, 160, 120, true, "", "", ""},
        {{"--size", "16384x16384"}, 16384, 16384, false, "", "", ""},
        {{"--size", "159x120"}, -1, -1, false, "", "", "--size must be WIDTHxHEIGHT"},
        {{"--size", "160x119"}, -1, -1, false, "", "", "--size must be WIDTHxHEIGHT"},
        {{"--size", "16385x200"}, -1, -1, false, "", "", "not '16385x200'"},
        {{"--size", "640X480"}, 640, 480, false, "", "", ""},
        {{"--size", "640x"}, -1, -1, false, "", "", "--size must be"},
        {{"--size", "x480"}, -1, -1, false, "", "", "--size must be"},
        {{"--size", "+640x480"}, -1, -1, false, "", "", "--size must be"},
        {{"--fullscreen=1"}, -1, -1, false, "", "", "--fullscreen takes no value"},
        {{"--fullscreen", "--fullscreen"}, -1, -1, false, "", "", "--fullscreen given twice"},
        {{"--fullscreen", "--seed", "3"}, 0, 0, true, "", "", ""},
        {{"--output-dir", "shots"}, 0, 0, false, "shots", "", ""},
        {{"--output-dir="}, -1, -1, false, "", "", "--output-dir needs a file name"},
        {{"play", "a.flight", "--size", "800x600", "--fullscreen"},
         800,
         600,
         true,
         "",
         "a.flight",
         ""},
        {{"play", "a.flight", "--output-dir", "o"}, 0, 0, false, "o", "a.flight", ""},
        {{"play", "a.flight", "--size", "1x1"}, -1, -1, false, "", "", "flyover play: --size"},
        {{"play", "a.flight", "b.flight"}, -1, -1, false, "", "", "unexpected argument 'b.flight'"},
        // The window by its word, as the help names it, with the same flags.
        {{"window"}, 0, 0, false, "", "", ""},
        {{"window", "--size", "640x480", "--output-dir", "o"}, 640, 480, false, "o", "", ""},
        {{"window", "play"}, -1, -1, false, "", "", "flyover: unexpected argument 'play'"},
        // "--" ends the flags: what follows is play's FILE, whatever it looks like.
        {{"play", "--", "-odd.flight"}, 0, 0, false, "", "-odd.flight", ""},
        {{"play", "--", "--odd.flight"}, 0, 0, false, "", "--odd.flight", ""},
        {{"play", "--", "a.flight", "b.flight"}, -1, -1, false, "", "", "argument 'b.flight'"},
        {{"play", "a.flight", "--fullscreen", "--"}, 0, 0, true, "", "a.flight", ""},
        {{"--fullscreen", "--"}, 0, 0, true, "", "", ""},
        {{"--", "x"}, -1, -1, false, "", "", "flyover: unexpected argument 'x'"},
    };
    for (const WindowFlags& c : cases) {
        std::vector<const char*> argv = {"flyover"};
        std::string shown;
        for (const std::string& a : c.args) {
            argv.push_back(a.c_str());
            shown += " " + a;
        }
        SCOPED_TRACE(shown);
        const flyover::Command command =
            flyover::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        if (c.width < 0) {
            ASSERT_TRUE(std::holds_alternative<flyover::UsageError>(command));
            EXPECT_NE(std::get<flyover::UsageError>(command).message.find(c.error),
                      std::string::npos)
                << std::get<flyover::UsageError>(command).message;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<flyover::InteractiveOptions>(command));
        const auto& options = std::get<flyover::InteractiveOptions>(command);
        EXPECT_EQ(options.width, c.width);
        EXPECT_EQ(options.height, c.height);
        EXPECT_EQ(options.fullscreen, c.fullscreen);
        EXPECT_EQ(options.outputDir.value_or(""), c.outputDir);
        EXPECT_EQ(options.playPath.value_or(""), c.playPath);
    }
}

// The short spellings, the help's and the version's words, and what each
// command line parses to.
TEST(FlyoverCommandLineTest, ShortSpellingsAndHelpWordsParse) {
    const auto parse = [](std::vector<const char*> argv) {
        argv.insert(argv.begin(), "flyover");
        return flyover::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    };
    const auto helpOf = [&](std::vector<const char*> argv) {
        const flyover::Command command = parse(std::move(argv));
        const auto* help = std::get_if<flyover::HelpCommand>(&command);
        return help != nullptr ? help->command : std::string("(not help)");
    };
    EXPECT_TRUE(std::holds_alternative<flyover::VersionCommand>(parse({"-V"})));
    EXPECT_EQ(helpOf({"help", "--help"}), "help");
    EXPECT_EQ(helpOf({"help", "-h"}), "help");
    EXPECT_EQ(helpOf({"help", "version"}), "version");
    EXPECT_EQ(helpOf({"help", "-V"}), "version");
    EXPECT_EQ(helpOf({"-V", "--help"}), "version");
    EXPECT_EQ(helpOf({"version", "-h"}), "version");
    EXPECT_EQ(helpOf({"window", "--help"}), "window");
    for (const char* word : {"window", "play", "record", "bench", "demo", "palette", "help"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(helpOf({"help", word}), word);
    }

    const flyover::Command record = parse({"record", "-q", "--raw", "o.raw", "--"});
    ASSERT_TRUE(std::holds_alternative<flyover::RecordOptions>(record));
    EXPECT_TRUE(std::get<flyover::RecordOptions>(record).quiet);
    const flyover::Command window = parse({"-q"});
    ASSERT_TRUE(std::holds_alternative<flyover::InteractiveOptions>(window));
    EXPECT_TRUE(std::get<flyover::InteractiveOptions>(window).quiet);
    const flyover::Command twice = parse({"bench", "-q", "--quiet"});
    ASSERT_TRUE(std::holds_alternative<flyover::UsageError>(twice));
    EXPECT_NE(std::get<flyover::UsageError>(twice).message.find("--quiet given twice"),
              std::string::npos);
}

// The valid name nearest to a mistyped one, or none when none is near or
// two are as near.
TEST(NearestNameTest, SuggestsOnlyAClearlyNearestName) {
    const std::vector<std::string_view> flags = {
        "--seed",          "--scale", "--size",       "--frames", "--video",
        "--video-quality", "--at",    "--output-dir", "-q",       "-h"};
    struct Case {
        std::string_view typed;
        std::string_view nearest;
    };
    const Case cases[] = {
        {"--seeed", "--seed"},     // one letter put in
        {"--sed", "--seed"},       // one left out
        {"--frmaes", "--frames"},  // two neighbours swapped
        {"--fraems", "--frames"},
        {"--Seed", "--seed"},        // one changed
        {"-seed", "--seed"},         // a dash short
        {"--outp", "--output-dir"},  // begun
        {"--vide", "--video"},       // nearer than the other it begins
        {"--ta", "--at"},
        {"-s", ""},  // -q and -h are as near
        {"--sixe", "--size"},
        {"--vid", ""},  // begins --video and --video-quality
        {"--bogus", ""},
        {"--", ""},
        {"", ""},
        {"--video-qualty", "--video-quality"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed));
        EXPECT_EQ(flyover::NearestName(c.typed, flags), c.nearest);
    }
    const std::vector<std::string_view> commands = {"window", "play",    "record", "bench",
                                                    "demo",   "palette", "help",   "version"};
    EXPECT_EQ(flyover::NearestName("recrod", commands), "record");
    EXPECT_EQ(flyover::NearestName("benhc", commands), "bench");
    EXPECT_EQ(flyover::NearestName("fly", commands), "");
    EXPECT_EQ(flyover::NearestName(std::string(100, 'r'), commands), "");
}

// Restricted Damerau-Levenshtein distances, worked by hand.
TEST(NearestNameTest, EditDistanceCountsInsertionsDeletionsChangesAndSwaps) {
    struct Case {
        std::string_view a;
        std::string_view b;
        std::size_t distance;
    };
    const Case cases[] = {
        {"", "", 0},        {"", "abc", 3},           {"abc", "", 3},   {"abc", "abc", 0},
        {"ab", "ba", 1},    {"kitten", "sitting", 3}, {"ca", "abc", 3}, {"--frames", "--frmaes", 1},
        {"seed", "sed", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
        EXPECT_EQ(flyover::EditDistance(c.a, c.b), c.distance);
        EXPECT_EQ(flyover::EditDistance(c.b, c.a), c.distance);
    }
}

// Each numeric range at both of its edges and one past each: the edge values
// are taken as given, the ones past them refused. Parsed in-process, so the
// largest frame counts cost nothing.
struct RangeEdge {
    std::vector<std::string> args;  // after the program's name
    const char* field;              // "frames", "seed" or "scale"
    long long value;                // what the options hold; -1: refused
};

long long FieldOf(const flyover::Command& command, const std::string& field) {
    return std::visit(
        [&](const auto& o) -> long long {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, flyover::RecordOptions>) {
                if (field == "frames") {
                    return o.frames.value_or(-2);
                }
                if (field == "at") {
                    return o.at.value_or(-2);
                }
                if (field == "pngEvery") {
                    return o.pngEvery.value_or(-2);
                }
                if (field == "pngFirst" || field == "pngLast") {
                    return !o.pngFrames          ? -2
                           : field == "pngFirst" ? o.pngFrames->first
                                                 : o.pngFrames->last;
                }
                if (field == "scale") {
                    return o.scale;
                }
            }
            if constexpr (std::is_same_v<T, flyover::BenchOptions>) {
                if (field == "frames") {
                    return o.frames;
                }
            }
            if constexpr (std::is_same_v<T, flyover::DemoOptions> ||
                          std::is_same_v<T, flyover::InteractiveOptions>) {
                if (field == "scale") {
                    return o.scale;
                }
            }
            if constexpr (std::is_same_v<T, flyover::UsageError> ||
                          std::is_same_v<T, flyover::HelpCommand> ||
                          std::is_same_v<T, flyover::VersionCommand>) {
                return -1;
            } else {
                if (field == "seed") {
                    return o.seed ? static_cast<long long>(*o.seed) : -2;
                }
                return -3;  // the row names a field this command lacks
            }
        },
        command);
}

TEST(FlyoverCommandLineTest, RangesTakeTheirEdgesAndRefuseWhatLiesPast) {
    const RangeEdge cases[] = {
        {{"record", "--frames", "1"}, "frames", 1},
        {{"record", "--frames", "0"}, "frames", -1},
        {{"record", "--frames", "2147483647"}, "frames", 2147483647},
        {{"record", "--frames", "2147483648"}, "frames", -1},
        {{"record", "--seed", "0"}, "seed", 0},
        {{"record", "--seed", "4294967295"}, "seed", 4294967295},
        {{"record", "--seed", "4294967296"}, "seed", -1},
        {{"record", "--scale", "1"}, "scale", 1},
        {{"record", "--scale", "0"}, "scale", -1},
        {{"record", "--scale", "8"}, "scale", 8},
        {{"record", "--scale", "9"}, "scale", -1},
        {{"demo", "--scale", "8"}, "scale", 8},
        {{"demo", "--scale", "9"}, "scale", -1},
        {{"demo", "--seed", "4294967295"}, "seed", 4294967295},
        {{"bench", "--frames", "1"}, "frames", 1},
        {{"bench", "--frames", "0"}, "frames", -1},
        {{"bench", "--frames", "1000000"}, "frames", 1000000},
        {{"bench", "--frames", "1000001"}, "frames", -1},
        {{"bench", "--seed", "0"}, "seed", 0},
        {{"bench", "--seed", "4294967295"}, "seed", 4294967295},
        {{"bench", "--seed", "4294967296"}, "seed", -1},
        {{"--seed", "4294967295"}, "seed", 4294967295},
        {{"--seed", "4294967296"}, "seed", -1},
        {{"--scale", "8"}, "scale", 8},
        {{"--scale", "9"}, "scale", -1},
        // Frame numbers count from 0, so the last of the longest flight is
        // one below its length.
        {{"record", "--at", "0"}, "at", 0},
        {{"record", "--at", "2147483646"}, "at", 2147483646},
        {{"record", "--at", "2147483647"}, "at", -1},
        {{"record", "--png", "u.png", "--png-every", "1"}, "pngEvery", 1},
        {{"record", "--png", "u.png", "--png-every", "0"}, "pngEvery", -1},
        {{"record", "--png", "u.png", "--png-every", "2147483647"}, "pngEvery", 2147483647},
        {{"record", "--png", "u.png", "--png-every", "2147483648"}, "pngEvery", -1},
        {{"record", "--png", "u.png", "--png-frames", "0-0"}, "pngFirst", 0},
        {{"record", "--png", "u.png", "--png-frames", "7-7"}, "pngLast", 7},
        {{"record", "--png", "u.png", "--png-frames", "0-2147483646"}, "pngLast", 2147483646},
        {{"record", "--png", "u.png", "--png-frames", "0-2147483647"}, "pngLast", -1},
        {{"record", "--png", "u.png", "--png-frames", "5-4"}, "pngFirst", -1},
        {{"record", "--png", "u.png", "--png-frames", "4-"}, "pngFirst", -1},
        {{"record", "--png", "u.png", "--png-frames", "-4"}, "pngFirst", -1},
        {{"record", "--png", "u.png", "--png-frames", "4"}, "pngFirst", -1},
        {{"record", "--png", "u.png", "--png-frames", "1-2-3"}, "pngFirst", -1},
        {{"record", "--png", "u.png", "--png-frames", "+1-2"}, "pngFirst", -1},
    };
    for (const RangeEdge& c : cases) {
        std::vector<const char*> argv = {"flyover"};
        std::string shown;
        for (const std::string& a : c.args) {
            argv.push_back(a.c_str());
            shown += " " + a;
        }
        // record refuses to run without an output; give it one it never opens.
        if (c.args[0] == "record") {
            argv.push_back("--raw");
            argv.push_back("unused.raw");
        }
        SCOPED_TRACE(shown);
        const flyover::Command command =
            flyover::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(FieldOf(command, c.field), c.value);
        if (c.value == -1) {
            ASSERT_TRUE(std::holds_alternative<flyover::UsageError>(command));
            EXPECT_NE(std::get<flyover::UsageError>(command).message.find(
                          c.args[c.args.size() - 2] + " must be"),
                      std::string::npos)
                << std::get<flyover::UsageError>(command).message;
        }
    }
}

// A file that outgrows what the system allows fails like a full disk; the
// temporary goes and no output appears.
TEST_F(FlyoverCliTest, WriteFailureMidwayLeavesNoFile) {
    const RunResult run =
        Flyover({"record", "--frames", "20", "--raw", "%s/o.raw", "--gif", "%s/o.gif"},
                InFolder(folder.path(), 300000));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(hosttest::ListFolder(folder.path()), fixtures);
}

// The demo flight moves and turns over a real landscape: every frame is a
// changed rectangle with transparent pixels over the one before, and must
// still show exactly its raw frame, in 7-bit codes (65 colours and the
// transparent one), in the window's 4:3 shape, where each changed
// rectangle's rows repeat unevenly.
TEST_F(FlyoverCliTest, DemoFlightGifShowsEveryRecordedFrame) {
    hosttest::WriteFile(folder / "demo.flight", flyover::DemoFlightScript());
    const RunResult run = Flyover({"record", "--seed", "1", "--script", "%s/demo.flight", "--gif",
                                   "%s/o.gif", "--raw", "%s/o.raw"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string raw = hosttest::ReadFile(folder / "o.raw");
    const auto frames = static_cast<std::int64_t>(raw.size() / tv::kFrameBytes);
    ASSERT_EQ(frames, 700);
    std::string error;
    const auto gif = hosttest::DecodeGif(hosttest::ReadFile(folder / "o.gif"), error);
    ASSERT_TRUE(gif) << error;
    const std::vector<std::int64_t> steps = GifSteps(frames);
    ASSERT_EQ(gif->frames.size(), steps.size());
    int transparentFrames = 0;
    for (std::size_t n = 0; n < steps.size(); ++n) {
        SCOPED_TRACE(n);
        const hosttest::DecodedImage& frame = gif->frames[n];
        EXPECT_EQ(frame.delayCentiseconds, 2);
        EXPECT_LE(frame.codeSize, 7);
        transparentFrames += frame.transparentIndex >= 0 ? 1 : 0;
        ASSERT_EQ(frame.colours, WindowColours(raw, steps[n], 1));
    }
    EXPECT_EQ(transparentFrames, static_cast<int>(steps.size()) - 1);
}

// The GIF of a 10-step flight shows steps 0, 2, 3, 4, 6, 7 and 9 (the
// documented 0, 2, 3, 4, 6 of each seven; 9, the last, is one of them), each
// as the raw frame of that step.
TEST_F(FlyoverCliTest, GifShowsTheDocumentedStepsOfEachSeven) {
    hosttest::WriteFile(folder / "turn.flight", "0 0 U\n0 0 U\n500 0 R\n");
    const RunResult run = Flyover({"record", "--seed", "9", "--frames", "10", "--script",
                                   "%s/turn.flight", "--gif", "%s/o.gif", "--raw", "%s/o.raw"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string raw = hosttest::ReadFile(folder / "o.raw");
    std::string error;
    const auto gif = hosttest::DecodeGif(hosttest::ReadFile(folder / "o.gif"), error);
    ASSERT_TRUE(gif) << error;
    const std::vector<std::int64_t> steps = {0, 2, 3, 4, 6, 7, 9};
    ASSERT_EQ(gif->frames.size(), steps.size());
    for (std::size_t n = 0; n < steps.size(); ++n) {
        SCOPED_TRACE(steps[n]);
        EXPECT_EQ(gif->frames[n].colours, WindowColours(raw, steps[n], 1));
    }
}

TEST_F(FlyoverCliTest, GifAndPngDecodeToTheRecordedFrames) {
    hosttest::WriteFile(folder / "flight.txt", "0 0 U\n0 0 U\n0 0 L\nidle\n2 0 UR\n0 -100000 D\n");
    constexpr int kFrames = 33;
    const RunResult run = Flyover({"record", "--seed", "4242", "--frames", std::to_string(kFrames),
                                   "--script", "%s/flight.txt", "--scale", "2", "--exact-frame",
                                   "--gif", "%s/o.gif", "--png", "%s/o.png", "--raw", "%s/o.raw"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string raw = hosttest::ReadFile(folder / "o.raw");
    ASSERT_EQ(raw.size(), kFrames * static_cast<std::size_t>(tv::kFrameBytes));

    std::string error;
    const auto gif = hosttest::DecodeGif(hosttest::ReadFile(folder / "o.gif"), error);
    ASSERT_TRUE(gif) << error;
    EXPECT_EQ(gif->width, 640);
    EXPECT_EQ(gif->height, 400);
    EXPECT_EQ(Sorted(gif->palette), Sorted(BuiltInColours()));
    EXPECT_TRUE(gif->loopsForever);
    const std::vector<std::int64_t> steps = GifSteps(kFrames);
    ASSERT_EQ(gif->frames.size(), steps.size());
    ASSERT_EQ(gif->frames.size(), GifFramesFor(kFrames));
    for (std::size_t n = 0; n < steps.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(gif->frames[n].delayCentiseconds, 2);
        ASSERT_EQ(gif->frames[n].colours, RawColours(raw, steps[n], 2));
    }

    const auto png = hosttest::DecodePng(hosttest::ReadFile(folder / "o.png"), error);
    ASSERT_TRUE(png) << error;
    EXPECT_TRUE(png->isPalette);
    EXPECT_EQ(png->palette, BuiltInColours());
    EXPECT_EQ(png->indices, hosttest::PictureOf(RawFrame(raw, kFrames - 1), 2));
    // The picture has sky at the top: the top row is all background.
    EXPECT_EQ(std::vector<std::uint8_t>(png->indices.begin(), png->indices.begin() + 640),
              std::vector<std::uint8_t>(640, 0));
}

TEST_F(FlyoverCliTest, PaletteFileColoursTheOutput) {
    hosttest::WriteFile(folder / "p.pal", "JASC-PAL\r\n0100\r\n2\r\n9 8 7\r\n1 2 3\r\n");
    const RunResult run =
        Flyover({"record", "--frames", "2", "--palette", "%s/p.pal", "--png", "%s/o.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string error;
    const auto png = hosttest::DecodePng(hosttest::ReadFile(folder / "o.png"), error);
    ASSERT_TRUE(png) << error;
    std::vector<hosttest::Rgb> expected(256, hosttest::Rgb{0, 0, 0});
    expected[0] = {9, 8, 7};
    expected[1] = {1, 2, 3};
    EXPECT_EQ(png->palette, expected);
}

// The palette printed for a seed reads back as the built-in palette, names
// the seed's band in its comment, and given back with --palette colours a
// recording exactly as the built-in one does. The bands are the first random
// draw after seeding (worked out below StateFlight): seed 0 paints 128, seed 1
// paints 64.
TEST_F(FlyoverCliTest, PalettePrintedForASeedRoundTripsThroughPalette) {
    const struct {
        const char* seed;
        const char* band;
    } cases[] = {{"0", "the snow band, indices 128 to 191"},
                 {"1", "the desert band, indices 64 to 127"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        const RunResult printed = Flyover({"palette", "--seed", c.seed});
        ASSERT_EQ(printed.exitCode, 0) << printed.err;
        EXPECT_EQ(printed.err, "");
        EXPECT_EQ(printed.out.rfind("GIMP Palette\n", 0), 0u);
        EXPECT_NE(printed.out.find(std::string("Seed ") + c.seed +
                                   " paints the sky (index 0) and " + c.band),
                  std::string::npos)
            << printed.out;
        flyover::Palette parsed{};
        std::string error;
        ASSERT_TRUE(flyover::ParsePalette(printed.out, "printed.gpl", parsed, error)) << error;
        EXPECT_EQ(parsed, flyover::BuiltInPalette());

        hosttest::WriteFile(folder / "seed.gpl", printed.out);
        const std::vector<std::string> record = {"record", "--seed", c.seed, "--frames", "3"};
        std::vector<std::string> withFile = record;
        withFile.insert(withFile.end(), {"--palette", "%s/seed.gpl", "--png", "%s/file.png"});
        std::vector<std::string> builtIn = record;
        builtIn.insert(builtIn.end(), {"--png", "%s/builtin.png"});
        ASSERT_EQ(Flyover(withFile).exitCode, 0);
        ASSERT_EQ(Flyover(builtIn).exitCode, 0);
        EXPECT_EQ(hosttest::ReadFile(folder / "file.png"),
                  hosttest::ReadFile(folder / "builtin.png"));
    }
    // Without a seed no module is needed: the comment lists the four bands.
    const RunResult bare = Flyover({"palette", "--module", "%s/nothing.so"});
    ASSERT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_NE(bare.out.find("grass 0 to 63, desert 64 to 127"), std::string::npos) << bare.out;
    flyover::Palette parsed{};
    std::string error;
    ASSERT_TRUE(flyover::ParsePalette(bare.out, "bare.gpl", parsed, error)) << error;
    EXPECT_EQ(parsed, flyover::BuiltInPalette());
}

struct StateFlight {
    const char* what;
    const char* seed;
    std::string script;
    const char* frames;  // nullptr: as long as the script
    std::string state;
};

// Every expected state is worked out by hand from the steering rules (at
// heading 0 a step moves posX by the speed from before the step; U adds
// 4096 after the move) or comes from the independent model in
// tests/cross/reference/terrainview_ref.py. The palette band is the first random
// draw after seeding: seed 0 gives (2531011 >> 16) & 0x7FFF = 38, band
// 38 mod 4 = 2, so 128; seed 1 gives 41, so 64.
TEST_F(FlyoverCliTest, StateHoldsTheCameraAfterTheLastStep) {
    std::string upAndAway;
    for (int i = 0; i < 1025; ++i) {
        upAndAway += "0 0 U\n";
    }
    const StateFlight flights[] = {
        // The first U only sets the speed; the second moves 4096; then 8
        // idle steps move 8192 each: 4096 + 8 * 8192.
        {"two Up steps, then idle", "0", "0 0 U\n0 0 U\n", "10",
         "posX 69632\nposY 0\nheading 0x0p+0 (0)\nturnRate 0x0p+0 (0)\n"
         "speed 0x1p+13 (8192)\nthrust 0x1p+12 (4096)\npaletteBase 128\n"},
        // Moves of 0, -4096, -8192, then 5 idle ones of -12288.
        {"backwards", "1", "0 0 D\n0 0 D\n0 0 D\n", "8",
         "posX -73728\nposY 0\nheading 0x0p+0 (0)\nturnRate 0x0p+0 (0)\n"
         "speed -0x1.8p+13 (-12288)\nthrust 0x1p+12 (4096)\npaletteBase 64\n"},
        // The independent model's flight (tests/cross/replay_test.cpp has its frames).
        {"the reference flight", "1",
         "0 0 U\n0 0 U\n0 0 U\n0 0 R\n0 0 R\n0 0 R\n0 0 R\n5000 0\n5000 0\n"
         "0 -2000000 UL\n0 -2000000 UL\n0 -2000000 UL\nidle\n0 0\n0 0 -\nidle\n",
         nullptr,
         "posX 77443\nposY 127\nheading 0x1.2c8a3ep+6 (75.135)\n"
         "turnRate 0x1.4028f6p+3 (10.005)\nspeed 0x1.224p+14 (18576)\n"
         "thrust 0x1p+12 (4096)\npaletteBase 64\n"},
        // A byte-order mark before the first line, as in palettes.
        {"after a byte-order mark", "0", "\xEF\xBB\xBF# seed 7\n0 0 U\n0 0 U\n", "10",
         "posX 69632\nposY 0\nheading 0x0p+0 (0)\nturnRate 0x0p+0 (0)\n"
         "speed 0x1p+13 (8192)\nthrust 0x1p+12 (4096)\npaletteBase 128\n"},
        // 1025 U steps move 4096 * (0 + 1 + ... + 1024) = 2149580800, past
        // 2^31: posX wraps to 2149580800 - 2^32.
        {"past the largest position", "0", upAndAway, nullptr,
         "posX -2145386496\nposY 0\nheading 0x0p+0 (0)\nturnRate 0x0p+0 (0)\n"
         "speed 0x1.004p+22 (4198400)\nthrust 0x1p+12 (4096)\npaletteBase 128\n"},
    };
    for (const StateFlight& f : flights) {
        SCOPED_TRACE(f.what);
        hosttest::WriteFile(folder / "flight.txt", f.script);
        std::vector<std::string> args = {"record",        "--seed",  f.seed,      "--script",
                                         "%s/flight.txt", "--state", "%s/o.state"};
        if (f.frames != nullptr) {
            args.insert(args.end(), {"--frames", f.frames});
        }
        const RunResult run = Flyover(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(hosttest::ReadFile(folder / "o.state"), f.state);
        EXPECT_NE(run.err.find("wrote " + (folder / "o.state")), std::string::npos) << run.err;
    }
}

struct Interrupt {
    int signal;
    int exitCode;
};

// The hidden temporaries in `folder` (".flyover-*.tmp"), and the largest one's size.
std::vector<std::string> Temporaries(const std::string& folder, std::uintmax_t* largest = nullptr) {
    std::vector<std::string> out;
    for (const std::string& name : hosttest::ListFolder(folder)) {
        if (name.rfind(".flyover-", 0) == 0) {
            out.push_back(name);
            std::error_code ignored;
            const std::uintmax_t size = std::filesystem::file_size(folder + "/" + name, ignored);
            if (largest != nullptr && size != static_cast<std::uintmax_t>(-1)) {
                *largest = std::max(*largest, size);
            }
        }
    }
    return out;
}

// Waits until the recording into `folder` has a temporary of a few frames.
::testing::AssertionResult RecordingUnderWay(const std::string& folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline) {
            return ::testing::AssertionFailure() << "the recording did not start";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::uintmax_t largest = 0;
        Temporaries(folder, &largest);
        if (largest >= 3 * 64000u) {
            return ::testing::AssertionSuccess();
        }
    }
}

std::vector<std::string> LongRecording(const hosttest::ScratchFolder& folder) {
    return {hosttest::FlyoverPath(),
            "record",
            "--seed",
            "5",
            "--frames",
            "2000000000",
            "--exact-frame",
            "--gif",
            folder / "o.gif",
            "--png",
            folder / "o.png",
            "--raw",
            folder / "o.raw",
            "--state",
            folder / "o.state"};
}

class FlyoverInterruptTest : public FlyoverCliTest,
                             public ::testing::WithParamInterface<Interrupt> {};

TEST_P(FlyoverInterruptTest, FinishesTheFilesWithTheFramesSoFar) {
    hosttest::Child child(LongRecording(folder));
    ASSERT_TRUE(RecordingUnderWay(folder.path()));
    ASSERT_EQ(kill(child.pid(), GetParam().signal), 0);
    const RunResult run = child.Wait();
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;

    const long long frames = NumberAfter(run.err, "interrupted: kept the");
    ASSERT_GT(frames, 0) << run.err;
    EXPECT_GE(frames, 3);
    std::vector<std::string> expected = fixtures;
    for (const char* name : {"o.gif", "o.png", "o.raw", "o.state"}) {
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(hosttest::ListFolder(folder.path()), expected);

    const std::string raw = hosttest::ReadFile(folder / "o.raw");
    EXPECT_EQ(raw.size(), static_cast<std::size_t>(frames) * tv::kFrameBytes);
    std::string error;
    const auto gif = hosttest::DecodeGif(hosttest::ReadFile(folder / "o.gif"), error);
    ASSERT_TRUE(gif) << error;
    EXPECT_EQ(gif->frames.size(), GifFramesFor(frames));
    EXPECT_EQ(gif->frames.back().colours, RawColours(raw, frames - 1, 1));
    const auto png = hosttest::DecodePng(hosttest::ReadFile(folder / "o.png"), error);
    ASSERT_TRUE(png) << error;
    EXPECT_EQ(png->indices, hosttest::PictureOf(RawFrame(raw, frames - 1), 1));
    // An idle flight stays at rest at the start.
    EXPECT_EQ(hosttest::ReadFile(folder / "o.state").substr(0, 18), "posX 0\nposY 0\nhead");
}

INSTANTIATE_TEST_SUITE_P(Signals, FlyoverInterruptTest,
                         ::testing::Values(Interrupt{SIGINT, 130}, Interrupt{SIGTERM, 143},
                                           Interrupt{SIGHUP, 129}),
                         [](const auto& test) {
                             switch (test.param.signal) {
                                 case SIGINT:
                                     return "Sigint";
                                 case SIGTERM:
                                     return "Sigterm";
                                 default:
                                     return "Sighup";
                             }
                         });

// The signals that cannot wait for the files to be finished end the process
// as they would, but first remove every temporary: the old outputs stay as
// they were and no new one appears. A second SIGINT, while the first is still
// finishing the files, is one of them (unless the files were done already).
struct EndingSignal {
    const char* name;
    int signal;
    int repeat;  // how many times it is sent, back to back
};

class FlyoverEndingSignalTest : public FlyoverCliTest,
                                public ::testing::WithParamInterface<EndingSignal> {};

TEST_P(FlyoverEndingSignalTest, RemovesTheTemporariesAndKeepsTheOldFiles) {
    hosttest::WriteFile(folder / "o.gif", "OLD GIF");
    hosttest::WriteFile(folder / "o.raw", "OLD RAW");
    fixtures = hosttest::ListFolder(folder.path());
    hosttest::Child child(LongRecording(folder));
    ASSERT_TRUE(RecordingUnderWay(folder.path()));
    for (int i = 0; i < GetParam().repeat; ++i) {
        ASSERT_EQ(kill(child.pid(), GetParam().signal), 0);
    }
    const RunResult run = child.Wait();
    EXPECT_EQ(Temporaries(folder.path()), std::vector<std::string>{});
    if (GetParam().repeat > 1 && run.exitCode == 128 + GetParam().signal) {
        // The first request got the files finished before the second came.
        EXPECT_NE(run.err.find("interrupted: kept the"), std::string::npos) << run.err;
        return;
    }
    EXPECT_EQ(run.signal, GetParam().signal) << run.exitCode << " " << run.err;
    EXPECT_EQ(hosttest::ListFolder(folder.path()), fixtures);
    EXPECT_TRUE(hosttest::ReadFile(folder / "o.gif") == "OLD GIF");
    EXPECT_TRUE(hosttest::ReadFile(folder / "o.raw") == "OLD RAW");
}

INSTANTIATE_TEST_SUITE_P(Signals, FlyoverEndingSignalTest,
                         ::testing::Values(EndingSignal{"Sigquit", SIGQUIT, 1},
                                           EndingSignal{"Sigusr1", SIGUSR1, 1},
                                           EndingSignal{"Sigusr2", SIGUSR2, 1},
                                           EndingSignal{"Sigalrm", SIGALRM, 1},
                                           EndingSignal{"SecondSigint", SIGINT, 2},
                                           EndingSignal{"SecondSigterm", SIGTERM, 2}),
                         [](const auto& test) { return std::string(test.param.name); });

// The outputs are all or nothing: when one cannot be put in place at the end
// (a folder appeared at its name), the others already renamed are undone.
TEST_F(FlyoverCliTest, OneOutputThatCannotBePutInPlaceLeavesTheOthersAsTheyWere) {
    hosttest::WriteFile(folder / "out.gif", "OLD\n");
    hosttest::Child child({hosttest::FlyoverPath(), "record", "--frames", "100000", "--raw",
                           folder / "out.raw", "--gif", folder / "out.gif", "--png",
                           folder / "out.png"});
    ASSERT_TRUE(RecordingUnderWay(folder.path()));
    std::filesystem::create_directories(folder / "out.png/x");
    ASSERT_EQ(kill(child.pid(), SIGINT), 0);
    const RunResult run = child.Wait();
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("cannot create '" + (folder / "out.png") + "'"), std::string::npos)
        << run.err;
    EXPECT_EQ(hosttest::ReadFile(folder / "out.gif"), "OLD\n");
    EXPECT_EQ(hosttest::ListFolder(folder.path()),
              (std::vector<std::string>{"out.gif", "out.png"}));
}

// A process killed outright may leave its temporary; the next run neither
// trips over it nor touches it.
TEST_F(FlyoverCliTest, StaleTemporaryOfAKilledRunDoesNotHinderTheNext) {
    {
        hosttest::Child child(LongRecording(folder));
        ASSERT_TRUE(RecordingUnderWay(folder.path()));
        ASSERT_EQ(kill(child.pid(), SIGKILL), 0);
        child.Wait();
    }
    const std::vector<std::string> stale = Temporaries(folder.path());
    ASSERT_FALSE(stale.empty());
    const RunResult run = Flyover({"record", "--frames", "3", "--gif", "%s/o.gif", "--png",
                                   "%s/o.png", "--raw", "%s/o.raw", "--state", "%s/o.state"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Temporaries(folder.path()), stale);
    EXPECT_EQ(hosttest::ReadFile(folder / "o.raw").size(), 3u * tv::kFrameBytes);
}

// Streams: "-" and the names of the process's own descriptors write where
// standard output leads (here a file), from where it stands, and replace
// nothing: the reproducer once replaced /dev/stdout itself, as root.
TEST_F(FlyoverCliTest, StandardOutputIsWrittenAsAStream) {
    struct Case {
        std::vector<std::string> args;
        bool gif;
    };
    const Case cases[] = {
        {{"record", "--frames", "2", "--raw", "/dev/stdout"}, false},
        {{"record", "--frames", "2", "--raw", "-", "--png", "%s/o.png"}, false},
        {{"record", "--frames", "2", "--gif", "-"}, true},
        {{"record", "--frames", "2", "--gif", "/proc/self/fd/1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[4]);
        const RunResult run = Flyover(c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        if (c.gif) {
            std::string error;
            const auto gif = hosttest::DecodeGif(run.out, error);
            ASSERT_TRUE(gif) << error;
            EXPECT_EQ(gif->frames.size(), GifFramesFor(2));
        } else {
            EXPECT_EQ(run.out.size(), 2u * tv::kFrameBytes);
        }
        std::filesystem::remove(folder / "o.png");
        EXPECT_EQ(hosttest::ListFolder(folder.path()), fixtures);
    }
    struct stat info {};
    ASSERT_EQ(lstat("/dev/stdout", &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// "--script -" reads the script from standard input, a pipe as well as a file.
TEST_F(FlyoverCliTest, ScriptFromStandardInput) {
    hosttest::WriteFile(folder / "in.txt", "# seed 0\n0 0 U\n0 0 U\n");
    hosttest::RunOptions options;
    options.inputPath = folder / "in.txt";
    RunResult run =
        Flyover({"record", "--script", "-", "--frames", "10", "--state", "%s/o.state"}, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(hosttest::ReadFile(folder / "o.state"),
              "posX 69632\nposY 0\nheading 0x0p+0 (0)\nturnRate 0x0p+0 (0)\n"
              "speed 0x1p+13 (8192)\nthrust 0x1p+12 (4096)\npaletteBase 128\n");

    hosttest::WriteFile(folder / "in.txt", "0 0 U\n1 2 X\n");
    run = Flyover({"record", "--script", "-", "--raw", "%s/o.raw"}, options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("standard input:2: KEYS 'X' holds 'X'"), std::string::npos) << run.err;
    EXPECT_FALSE(hosttest::FileExists(folder / "o.raw"));

    // A marked session (as the window saves it) records the same frames from
    // standard input as from its file, though the marker is found by reading
    // the script ahead.
    hosttest::WriteFile(folder / "in.txt", "# seed 3\n0 0 U\nnew\n5 0 R\nstart\n0 0 L\n0 0 -\n");
    run = Flyover({"record", "--script", "%s/in.txt", "--raw", "%s/file.raw"}, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = Flyover({"record", "--script", "-", "--raw", "%s/stdin.raw"}, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string fromFile = hosttest::ReadFile(folder / "file.raw");
    EXPECT_EQ(fromFile.size(), 3u * tv::kFrameBytes);
    EXPECT_TRUE(hosttest::ReadFile(folder / "stdin.raw") == fromFile);
}

// Under any memory limit the program either works or says so in one line:
// it never ends in terminate. The sweep starts at the least address space in
// which the program starts at all (the system's loader needs its libraries
// mapped; found by bisection) and goes up from there in steps of 1 MiB.
// The GIF's forty frames start its encoder's worker threads, whose failures
// must reach the caller too.
TEST_F(FlyoverCliTest, MemoryExhaustionIsOneLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit here";
#endif
    hosttest::WriteFile(folder / "p.gpl", "GIMP Palette\n1 2 3\n");
    fixtures = hosttest::ListFolder(folder.path());
    const auto starts = [&](long long bytes) {
        hosttest::RunOptions options;
        options.memoryLimit = bytes;
        return Flyover({"help"}, options).exitCode == 0;
    };
    long long low = 1 << 20;
    long long high = 4LL << 30;
    ASSERT_TRUE(starts(high));
    while (high - low > (1 << 20)) {
        const long long middle = low + (high - low) / 2;
        (starts(middle) ? high : low) = middle;
    }
    int refused = 0;
    for (long long bytes = high; bytes <= high + (48LL << 20); bytes += 1 << 20) {
        SCOPED_TRACE(std::to_string(bytes >> 10) + " KiB");
        hosttest::RunOptions options = InFolder(folder.path());
        options.memoryLimit = bytes;
        const RunResult run =
            Flyover({"record", "--frames", "40", "--palette", "p.gpl", "--gif", "o.gif", "--png",
                     "o.png", "--raw", "o.raw", "--state", "o.state"},
                    options);
        EXPECT_EQ(run.signal, 0) << run.err;
        if (run.exitCode != 0) {
            ++refused;
            // 2 where the module itself could not get its buffers (GetClass
            // gave no view), 1 where the host ran out.
            EXPECT_TRUE(run.exitCode == 1 || run.exitCode == 2) << run.err;
            EXPECT_EQ(LineCount(run.err), 1) << run.err;
            EXPECT_EQ(hosttest::ListFolder(folder.path()), fixtures);
        }
        for (const char* name : {"o.gif", "o.png", "o.raw", "o.state"}) {
            std::filesystem::remove(folder / name);
        }
    }
    EXPECT_GT(refused, 0) << "no limit was tight enough to matter";
}

// A reader that goes away fails the write like a full disk: one line, and the
// other outputs are removed, temporaries included.
TEST_F(FlyoverCliTest, ClosedOutputPipeFailsAndLeavesNoFile) {
    const std::string pipePath = folder / "pipe";
    ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
    // Non-blocking, so that opening does not wait for the writer; not
    // inherited, so that closing it here leaves the pipe without a reader.
    const int reader = open(pipePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    hosttest::Child child({hosttest::FlyoverPath(), "record", "--frames", "1000000", "--gif",
                           folder / "o.gif", "--raw", pipePath});
    // The first bytes show that the recording has the pipe open and runs.
    std::size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (got < 1000) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "nothing came down the pipe";
        pollfd ready{reader, POLLIN, 0};
        if (poll(&ready, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = read(reader, buffer, sizeof buffer);
            got += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    }
    close(reader);
    // A program stuck on the pipe would hang the test: end it after a minute.
    for (siginfo_t info{};
         waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child.pid(), SIGKILL);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const RunResult run = child.Wait();
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("cannot write '" + pipePath + "': Broken pipe"), std::string::npos)
        << run.err;
    std::vector<std::string> expected = fixtures;
    expected.push_back("pipe");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(hosttest::ListFolder(folder.path()), expected);
}

// Everyone's first flight is the same one: seed 1, in the window's shape.
TEST_F(FlyoverCliTest, DemoWritesGifAndPngHereAndSaysWhere) {
    const RunResult run = Flyover({"demo"}, InFolder(folder.path()));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("recorded 700 frames, seed 1\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("wrote " + (folder / "flyover.gif")), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("wrote " + (folder / "flyover.png")), std::string::npos) << run.err;
    std::string error;
    const auto gif = hosttest::DecodeGif(hosttest::ReadFile(folder / "flyover.gif"), error);
    ASSERT_TRUE(gif) << error;
    // Ten seconds at 2 cs a frame.
    EXPECT_EQ(gif->frames.size(), 500u);
    EXPECT_EQ(gif->width, 320);
    EXPECT_EQ(gif->height, 240);
    const auto png = hosttest::DecodePng(hosttest::ReadFile(folder / "flyover.png"), error);
    ASSERT_TRUE(png) << error;
    EXPECT_EQ(hosttest::ColoursOf(png->indices, png->palette), gif->frames.back().colours);
    // The flight moves and turns: its first and last pictures differ.
    EXPECT_NE(gif->frames.front().indices, gif->frames.back().indices);
}

// The version alone on the first line (scripts cut it out of there), then
// one line each for the draw paths, the video formats, the window and the
// image writers.
TEST_F(FlyoverCliTest, VersionComesFirstThenWhatTheBuildHas) {
    for (const char* spelling : {"--version", "-V", "version"}) {
        SCOPED_TRACE(spelling);
        const RunResult run = Flyover({spelling});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        std::vector<std::string> lines;
        std::istringstream text(run.out);
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        ASSERT_EQ(lines.size(), 5u) << run.out;
        EXPECT_EQ(lines[0], "flyover " TV_PROJECT_VERSION);
        const std::string prefixes[] = {
            "draw paths: ", "video:      ", "window:     ", "pictures:   "};
        for (std::size_t i = 0; i < std::size(prefixes); ++i) {
            EXPECT_EQ(lines[i + 1].rfind(prefixes[i], 0), 0u) << lines[i + 1];
        }
        // Every build draws with the scalar path at worst; exactly one is taken.
        const std::string& paths = lines[1];
        EXPECT_EQ(paths.substr(paths.rfind(", ") + 2).rfind("scalar", 0), 0u) << paths;
        EXPECT_NE(paths.find(" (taken)"), std::string::npos) << paths;
        EXPECT_EQ(paths.find(" (taken)"), paths.rfind(" (taken)")) << paths;
        for (const flyover::VideoFormatFacts& facts : flyover::kVideoFormats) {
            EXPECT_EQ(lines[2].find(std::string(facts.extension) + " (") != std::string::npos,
                      FLYOVER_VIDEO_OUTPUT != 0)
                << lines[2];
        }
        EXPECT_NE(lines[4].find("PNG"), std::string::npos) << lines[4];
    }
}

TEST_F(FlyoverCliTest, HelpAndBenchPrintToStdout) {
    const RunResult help = Flyover({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("flyover record [--seed N] [--frames N] [--script FILE]"),
              std::string::npos);
    EXPECT_EQ(help.err, "");

    const RunResult bench = Flyover({"bench", "--frames", "20", "--seed", "1"});
    EXPECT_EQ(bench.exitCode, 0) << bench.err;
    // Each median is a number of milliseconds: digits before the point.
    EXPECT_GE(NumberAfter(bench.out, "Render         median"), 0) << bench.out;
    EXPECT_GE(NumberAfter(bench.out, "Render + Step  median"), 0) << bench.out;
    EXPECT_GT(NumberAfter(bench.out, "frames per second:"), 0) << bench.out;
}

// Without --seed, bench flies seed 1, so that two runs compare; --json gives
// every figure, the machine and the draw path as one JSON object (read back
// here by Python's own parser); stderr, not a terminal, gets no progress.
TEST_F(FlyoverCliTest, BenchFliesSeedOneAndWritesJson) {
    const RunResult text = Flyover({"bench", "--frames", "3"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("frames of the demo flight, seed 1\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\n  draw path: "), std::string::npos) << text.out;
    EXPECT_EQ(text.err, "");

    const RunResult json = Flyover({"bench", "--frames", "3", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.err, "");
    hosttest::WriteFile(folder / "bench.json", json.out);
    const std::string check =
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "assert d['frames'] == 3 and d['seed'] == 1, d\n"
        "assert d['drawPath'] in [p['name'] for p in d['drawPaths'] if p['runsHere']], d\n"
        "assert d['drawPaths'][-1]['name'] == 'scalar', d\n"
        "m = d['machine']\n"
        "assert m['cores'] > 0 and m['system'] and isinstance(m['processor'], str), m\n"
        "for k in ['renderMs', 'renderStepMs', 'framesPerSecond', 'wholeRunFramesPerSecond',\n"
        "          'paletteToArgbMs']:\n"
        "    assert d[k] >= 0, k\n"
        "assert (d['gifEncodingMs'] is None) == (sys.argv[2] == '0'), d\n"
        "assert len(d['video']) == int(sys.argv[3]), d['video']\n"
        "for v in d['video']:\n"
        "    assert v['width'] * 3 == v['height'] * 4 and v['msPerFrame'] > 0, v\n"
        "print('ok')\n";
    const RunResult parsed = hosttest::Run(
        {"/usr/bin/python3", "-c", check, folder / "bench.json", "1",
         std::to_string(FLYOVER_VIDEO_OUTPUT != 0 ? std::size(flyover::kVideoFormats) * 2 : 0)});
    EXPECT_EQ(parsed.out, "ok\n") << parsed.err << json.out;
}

// Fifty times the frames, the same peak memory: frames stream to the outputs.
// The GIF goes through its temporary file and the rename, as any recording's.
TEST_F(FlyoverCliTest, LongRecordingKeepsMemoryFlat) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator keeps freed blocks out of reuse, so peak
    // memory follows the bytes ever allocated, not what is live.
    GTEST_SKIP() << "peak memory is only meaningful without AddressSanitizer";
#endif
    const auto peak = [&](int frames) {
        const RunResult run = Flyover({"record", "--frames", std::to_string(frames), "--gif",
                                       "%s/o.gif", "--raw", "/dev/null"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.maxRssKiB;
    };
    const long shortRun = peak(100);
    const long longRun = peak(5000);
    // A frame buffer is 62.5 KiB: keeping even a sixteenth of each frame
    // would add far more than this.
    EXPECT_LT(longRun - shortRun, 4 * 1024) << shortRun << " KiB vs " << longRun << " KiB";
}

// Every way of asking for help answers on stdout with exit code 0: the whole
// help, or one command's, which shows that command's own flags and no
// others, and the exit codes.
struct HelpRequest {
    std::vector<std::string> args;
    std::string start;      // how the help begins
    const char* hasFlag;    // a flag it lists
    const char* lacksFlag;  // one it must not list; null: any
};

TEST_F(FlyoverCliTest, HelpAnswersOnStdoutForEveryCommand) {
    const std::string whole = "flyover: fly over a random fractal landscape.\n";
    const HelpRequest requests[] = {
        {{"--help"}, whole, "--png-every K", nullptr},
        {{"-h"}, whole, "--state FILE", nullptr},
        {{"help"}, whole, "--exact-frame", nullptr},
        {{"help", "help"}, whole, "-q, --quiet", nullptr},
        {{"help", "--help"}, whole, "--state FILE", nullptr},
        {{"help", "version"}, "usage:\n  flyover -V, --version\n", "-h, --help", "--seed"},
        {{"-V", "--help"}, "usage:\n  flyover -V, --version\n", "-h, --help", "--seed"},
        {{"window", "--help"}, "usage:\n  flyover [--seed N]", "--fullscreen", "--frames"},
        {{"help", "play"}, "usage:\n  flyover play FILE [", "--fullscreen", "--frames"},
        {{"demo", "-h"}, "usage:\n  flyover demo [", "--output-dir DIR", "--frames"},
        {{"record", "--help"}, "usage:\n  flyover record [--seed N]", "--png-frames A-B", nullptr},
        {{"record", "-h"}, "usage:\n  flyover record [", "--at N", nullptr},
        {{"record", "--seed", "5", "--gif", "x.gif", "--help"},
         "usage:\n  flyover record [",
         "--gif FILE",
         nullptr},
        {{"help", "record"}, "usage:\n  flyover record [", "--raw FILE", nullptr},
        {{"bench", "-h"}, "usage:\n  flyover bench [", "--frames N", "--gif"},
        {{"help", "bench"}, "usage:\n  flyover bench [", "--module PATH", "--scale"},
        {{"demo", "--help"}, "usage:\n  flyover demo [", "--exact-frame", "--frames"},
        {{"--seed", "3", "--help"}, "usage:\n  flyover [--seed N]", "--scale K", "--frames"},
        {{"help", "window"}, "usage:\n  flyover [--seed N]", "--palette FILE", "--at"},
        {{"palette", "-h"}, "usage:\n  flyover palette [", "--seed N", "--frames"},
    };
    for (const HelpRequest& r : requests) {
        std::string shown;
        for (const std::string& a : r.args) {
            shown += " " + a;
        }
        SCOPED_TRACE(shown);
        const RunResult run = Flyover(r.args, {folder.path(), -1});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.substr(0, r.start.size()), r.start) << run.out;
        EXPECT_NE(run.out.find(r.hasFlag), std::string::npos) << run.out;
        if (r.lacksFlag != nullptr) {
            EXPECT_EQ(run.out.find(r.lacksFlag), std::string::npos) << run.out;
        }
        EXPECT_NE(run.out.find("-h, --help"), std::string::npos) << run.out;
        for (const char* code : {"\n  0 ", "\n  129 ", "\n  130 ", "\n  143 "}) {
            EXPECT_NE(run.out.find(code), std::string::npos) << code << " in " << run.out;
        }
        EXPECT_EQ(hosttest::ListFolder(folder.path()), fixtures);
    }
}

// The help is read in a terminal: no line wider than 80 columns.
TEST(FlyoverHelpTest, FitsEightyColumns) {
    std::vector<std::string> texts = {flyover::HelpText()};
    for (const flyover::CommandDoc& command : flyover::CommandDocs()) {
        texts.push_back(flyover::HelpText(command.word));
    }
    for (const std::string& text : texts) {
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
        }
    }
}

// What the help says and what the manual page says, read back from each:
// the commands with their flags, every option with its words, the exit
// codes. Both come from one table; this shows that neither drops or changes
// anything on the way.
struct Documented {
    std::vector<std::string> synopsis;                         // one line per command
    std::vector<std::pair<std::string, std::string>> options;  // "--flag VALUE", its words
    std::vector<std::pair<std::string, std::string>> exitCodes;
};

// Runs of spaces and line breaks as one space, none at the ends.
std::string Squeezed(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' || c == '\n') {
            if (!out.empty() && out.back() != ' ') {
                out += ' ';
            }
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

Documented FromHelp(const std::string& help) {
    Documented d;
    enum { kNone, kUsage, kOptions, kExit } part = kNone;
    for (const std::string& line : SplitLines(help)) {
        if (line == "usage:") {
            part = kUsage;
        } else if (line == "options:") {
            part = kOptions;
        } else if (line.rfind("exit codes", 0) == 0) {
            part = kExit;
        } else if (line.empty()) {
            part = part == kUsage ? kUsage : kNone;
        } else if (part == kUsage && line.rfind("  flyover", 0) == 0) {
            // The commands with flags; help and --version have none.
            if (line.rfind("  flyover help", 0) != 0 && line.find('[') != std::string::npos) {
                d.synopsis.push_back(Squeezed(line));
            }
        } else if (part == kUsage && line[line.find_first_not_of(' ')] == '[') {
            d.synopsis.back() += " " + Squeezed(line);  // a usage line's continuation
        } else if (part == kOptions && line.rfind("  -", 0) == 0) {
            const std::size_t gap = line.find("  ", 2);
            d.options.push_back({line.substr(2, gap - 2),
                                 gap == std::string::npos ? "" : Squeezed(line.substr(gap))});
        } else if (part == kOptions && line.rfind(std::string(18, ' '), 0) == 0) {
            std::string& words = d.options.back().second;
            words = Squeezed(words + " " + line);
        } else if (part == kExit && line.rfind("  ", 0) == 0) {
            const std::string codeAndWords = Squeezed(line);
            const std::size_t space = codeAndWords.find(' ');
            d.exitCodes.push_back({codeAndWords.substr(0, space), codeAndWords.substr(space + 1)});
        }
    }
    return d;
}

// Roff's escapes and font changes taken out again.
std::string Unroff(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
        } else if (text[i + 1] == 'f') {
            i += 2;  // \fB, \fI, \fR
        } else if (text[i + 1] == '-') {
            out += '-';
            ++i;
        } else if (text[i + 1] == 'e') {
            out += '\\';
            ++i;
        } else if (text[i + 1] == '&') {
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

Documented FromManPage(const std::string& page) {
    Documented d;
    const std::vector<std::string> lines = SplitLines(page);
    std::string section;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind(".SH ", 0) == 0) {
            section = line.substr(4);
        } else if (section == "SYNOPSIS" && line.rfind("\\fBflyover", 0) == 0) {
            // Filled: a synopsis runs on to the next request.
            std::string text = line;
            while (i + 1 < lines.size() && lines[i + 1].rfind('.', 0) != 0) {
                text += " " + lines[++i];
            }
            const std::string command = Squeezed(Unroff(text));
            if (command.find('[') != std::string::npos && command.rfind("flyover help", 0) != 0) {
                d.synopsis.push_back(command);
            }
        } else if (section == "OPTIONS" && line == ".TP" && i + 2 < lines.size()) {
            const std::string flag = lines[i + 1];
            std::string meaning = lines[i + 2];
            for (i += 2; i + 1 < lines.size() && lines[i + 1].rfind('.', 0) != 0;) {
                meaning += " " + lines[++i];
            }
            d.options.push_back({Unroff(flag), Squeezed(Unroff(meaning))});
        } else if (section == "\"EXIT STATUS\"" && line == ".TP" && i + 2 < lines.size()) {
            d.exitCodes.push_back({lines[i + 1].substr(3), Unroff(lines[i + 2])});
            i += 2;
        }
    }
    return d;
}

TEST(FlyoverHelpTest, ManualPageSaysWhatTheHelpSays) {
    const Documented help = FromHelp(flyover::HelpText());
    const Documented man = FromManPage(flyover::ManPageText());
    // Enough of each was read back for the comparison to mean something.
    EXPECT_EQ(help.synopsis.size(), flyover::CommandDocs().size());
    EXPECT_EQ(help.options.size(), flyover::OptionDocs().size());
    EXPECT_EQ(help.exitCodes.size(), 6u);
    EXPECT_EQ(man.synopsis, help.synopsis);
    EXPECT_EQ(man.options, help.options);
    EXPECT_EQ(man.exitCodes, help.exitCodes);
}

// The page that the build writes, dated with the day of the build's source
// time, is the one shown by `man ./flyover.1`, and groff finds nothing in it
// to warn about.
TEST(FlyoverHelpTest, BuiltManualPageShowsWithMan) {
    const std::string page = hosttest::ReadFile(FLYOVER_MAN_PAGE);
    EXPECT_EQ(page, flyover::ManPageText(FLYOVER_MAN_DATE));
    const std::string folder = std::filesystem::path(FLYOVER_MAN_PAGE).parent_path().string();
    const RunResult man = hosttest::Run({"/usr/bin/man", "-P", "cat", "./flyover.1"}, {folder, -1});
    ASSERT_EQ(man.exitCode, 0) << man.err;
    for (const char* words : {"FLYOVER(1)", "flyover record [--seed N]", "--png-frames A-B",
                              "EXIT STATUS", "hung up", FLYOVER_MAN_DATE}) {
        EXPECT_NE(man.out.find(words), std::string::npos) << words;
    }
    const RunResult groff =
        hosttest::Run({"/usr/bin/groff", "-man", "-ww", "-z", FLYOVER_MAN_PAGE});
    EXPECT_EQ(groff.exitCode, 0);
    EXPECT_EQ(groff.err, "");
}

// The completion that the build writes, asked by bash as it asks when Tab
// is pressed: what it offers for each command's flags, for values, and for
// the first word.
struct CompletionCase {
    std::vector<std::string> words;  // the command line up to the cursor's word
    std::string offered;             // the offers, sorted, one space apart
};

std::string Completions(const std::vector<std::string>& words) {
    std::string script = "source '" + std::string(FLYOVER_COMPLETION) + "'; COMP_WORDS=(";
    for (const std::string& w : words) {
        script += "'" + w + "' ";
    }
    script += "); COMP_CWORD=" + std::to_string(words.size() - 1) +
              "; _flyover; printf '%s\\n' \"${COMPREPLY[@]}\" | sort | tr '\\n' ' '";
    const RunResult run = hosttest::Run({"/bin/bash", "--norc", "-c", script});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return Squeezed(run.out);
}

TEST_F(FlyoverCliTest, BashCompletionOffersEachCommandsFlags) {
    for (const flyover::CommandDoc& command : flyover::CommandDocs()) {
        SCOPED_TRACE(command.name);
        std::vector<std::string> words = {"flyover"};
        if (command.word != "window") {
            words.push_back(command.word);
        }
        words.push_back("--");
        std::vector<std::string> flags = {"--help"};
        if (command.word == "window") {
            flags.emplace_back("--version");  // the first word may be any command
        }
        for (const flyover::FlagDoc& flag : command.flags) {
            flags.emplace_back(flag.name);
        }
        std::sort(flags.begin(), flags.end());
        std::string expected;
        for (const std::string& f : flags) {
            expected += (expected.empty() ? "" : " ") + f;
        }
        EXPECT_EQ(Completions(words), expected);
    }
    // --script offers flight scripts (and folders), not every file.
    hosttest::WriteFile(folder / "flight.flight", "0 0 U\n");
    hosttest::WriteFile(folder / "flight.txt", "0 0 U\n");
    const CompletionCase cases[] = {
        {{"flyover", "re"}, "record"},
        {{"flyover", "help", ""}, "bench demo help palette play record share window"},
        {{"flyover", "--v"}, "--version --video-quality"},
        {{"flyover", "record", "--png-"}, "--png-every --png-frames"},
        {{"flyover", "record", "--seed", ""}, ""},
        {{"flyover", "record", "--script", folder / "fl"}, folder / "flight.flight"},
        {{"flyover", "--pal"}, "--palette"},
        {{"flyover", "nonsense", "--"}, ""},
    };
    for (const CompletionCase& c : cases) {
        SCOPED_TRACE(c.words.back());
        EXPECT_EQ(Completions(c.words), c.offered);
    }
}

TEST_F(FlyoverCliTest, QuietRecordingSaysNothingAndWritesItsFiles) {
    const RunResult run =
        Flyover({"record", "--quiet", "--frames", "3", "--raw", "%s/o.raw", "--png", "%s/o.png"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(hosttest::ReadFile(folder / "o.raw").size(), 3u * tv::kFrameBytes);
    EXPECT_TRUE(hosttest::FileExists(folder / "o.png"));
}

// '-' puts an output on stdout, byte for byte what the file would hold, and
// nothing else goes there; no file appears.
TEST_F(FlyoverCliTest, DashWritesAnOutputToStdout) {
    for (const char* output : {"--raw", "--gif", "--png", "--state"}) {
        SCOPED_TRACE(output);
        const std::vector<std::string> flight = {"record", "--seed", "11", "--frames", "9"};
        std::vector<std::string> toFile = flight;
        toFile.insert(toFile.end(), {output, "%s/o"});
        ASSERT_EQ(Flyover(toFile).exitCode, 0);
        const std::string file = hosttest::ReadFile(folder / "o");
        std::remove((folder / "o").c_str());
        std::vector<std::string> toStdout = flight;
        toStdout.insert(toStdout.end(), {output, "-"});
        const RunResult run = Flyover(toStdout, {folder.path(), -1});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_FALSE(file.empty());
        EXPECT_TRUE(run.out == file) << run.out.size() << " bytes, not " << file.size();
        EXPECT_NE(run.err.find("wrote standard output ("), std::string::npos) << run.err;
        EXPECT_EQ(hosttest::ListFolder(folder.path()), fixtures);
    }
}

// This process's standard output on a terminal (a new pseudo-terminal)
// while it lives.
class StdoutOnTerminal {
  public:
    StdoutOnTerminal() {
        std::fflush(stdout);
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            return;
        }
        const int terminal = open(ptsname(master_), O_RDWR | O_NOCTTY);
        if (terminal < 0) {
            return;
        }
        saved_ = dup(STDOUT_FILENO);
        dup2(terminal, STDOUT_FILENO);
        close(terminal);
    }
    StdoutOnTerminal(const StdoutOnTerminal&) = delete;
    StdoutOnTerminal& operator=(const StdoutOnTerminal&) = delete;
    ~StdoutOnTerminal() {
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
        if (master_ >= 0) {
            close(master_);
        }
    }
    bool ready() const { return saved_ >= 0 && isatty(STDOUT_FILENO) == 1; }

  private:
    int master_ = -1;
    int saved_ = -1;
};

// Binary output on a terminal is refused before anything runs, unless
// forced; text (the state) and a redirected standard output are written.
TEST(FlyoverCommandLineTest, BinaryOutputToATerminalNeedsForce) {
    struct Case {
        std::vector<const char*> args;
        const char* refusal;  // null: accepted on a terminal
    };
    const Case cases[] = {
        {{"record", "--png", "-"},
         "flyover record: --png - would write binary data to the "
         "terminal; send standard output to a file or a pipe, or give "
         "--force (see 'flyover record --help')"},
        {{"record", "--gif", "-"}, "--gif - would write binary data to the terminal"},
        {{"record", "--raw", "-"}, "--raw - would write binary data to the terminal"},
        {{"record", "--video", "-", "--video-format", "mp4"}, "--video - would write binary data"},
        {{"demo", "--gif", "-"}, "flyover demo: --gif - would write binary data"},
        {{"record", "--png", "-", "--force"}, nullptr},
        {{"demo", "--raw", "-", "--force"}, nullptr},
        {{"record", "--state", "-"}, nullptr},
        {{"record", "--png", "o.png"}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"flyover"};
        std::string shown;
        for (const char* a : c.args) {
            argv.push_back(a);
            shown += std::string(" ") + a;
        }
        SCOPED_TRACE(shown);
        flyover::Command onTerminal;
        {
            const StdoutOnTerminal terminal;
            ASSERT_TRUE(terminal.ready());
            onTerminal = flyover::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        }
        const flyover::Command redirected =
            flyover::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_FALSE(std::holds_alternative<flyover::UsageError>(redirected));
        if (c.refusal == nullptr) {
            EXPECT_FALSE(std::holds_alternative<flyover::UsageError>(onTerminal));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<flyover::UsageError>(onTerminal));
        EXPECT_NE(std::get<flyover::UsageError>(onTerminal).message.find(c.refusal),
                  std::string::npos)
            << std::get<flyover::UsageError>(onTerminal).message;
    }
}

// `--palette -` reads the palette from standard input, as from a file.
TEST_F(FlyoverCliTest, PaletteFromStandardInputColoursAsTheFile) {
    hosttest::WriteFile(folder / "p.gpl", "GIMP Palette\n10 20 30\n200 100 50\n7 8 9\n");
    const std::vector<std::string> flight = {"record", "--seed", "5", "--frames", "3"};
    std::vector<std::string> fromFile = flight;
    fromFile.insert(fromFile.end(), {"--palette", "%s/p.gpl", "--png", "%s/file.png"});
    ASSERT_EQ(Flyover(fromFile).exitCode, 0);
    std::vector<std::string> fromInput = flight;
    fromInput.insert(fromInput.end(), {"--palette", "-", "--png", "%s/input.png"});
    hosttest::RunOptions options;
    options.inputPath = folder / "p.gpl";
    const RunResult run = Flyover(fromInput, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(hosttest::ReadFile(folder / "input.png"), hosttest::ReadFile(folder / "file.png"));
    // A fault in it is reported against standard input.
    options.inputPath = folder / "bad.gpl";
    hosttest::WriteFile(folder / "bad.gpl", "GIMP Palette\n1 2 3\n1 2 300\n");
    const RunResult bad = Flyover({"record", "--palette", "-", "--raw", "%s/o.raw"}, options);
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("standard input:3: expected a colour"), std::string::npos) << bad.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "o.raw"));
}

// demo writes what it is given, and only that, into --output-dir, which it
// makes when missing; without an output, the GIF and the PNG as before.
TEST_F(FlyoverCliTest, DemoWritesTheOutputsItIsGivenIntoItsFolder) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;  // what the scratch folder then holds
        std::string folderShown;         // the folder the messages name, under the scratch
    };
    const Case cases[] = {
        {{"demo", "--png", "last.png"}, {"last.png"}, ""},
        {{"demo", "--output-dir", "new/deeper"},
         {"new", "new/deeper", "new/deeper/flyover.gif", "new/deeper/flyover.png"},
         "new/deeper/"},
        {{"demo", "--output-dir", "out", "--raw", "r.raw", "--state", "%s/s.state"},
         {"out", "out/r.raw", "s.state"},
         "out/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        const RunResult run = Flyover(c.args, InFolder(folder.path()));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
            files.push_back(std::filesystem::relative(entry.path(), folder.path()).string());
        }
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.files);
        EXPECT_NE(run.err.find("wrote " + (folder / c.folderShown)), std::string::npos) << run.err;
        std::filesystem::remove_all(folder / "new");
        std::filesystem::remove_all(folder / "out");
        for (const char* name : {"last.png", "s.state"}) {
            std::filesystem::remove(folder / name);
        }
    }
}

// By default a picture has the window's 4:3 shape, each frame row shown as
// the window shows it.
TEST_F(FlyoverCliTest, PicturesKeepTheWindowsShape) {
    constexpr int kFrames = 8;
    const RunResult run =
        Flyover({"record", "--seed", "21", "--frames", std::to_string(kFrames), "--scale", "2",
                 "--gif", "%s/o.gif", "--png", "%s/o.png", "--raw", "%s/o.raw"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string raw = hosttest::ReadFile(folder / "o.raw");
    std::string error;
    const auto png = hosttest::DecodePng(hosttest::ReadFile(folder / "o.png"), error);
    ASSERT_TRUE(png) << error;
    EXPECT_EQ(png->width, 640);
    EXPECT_EQ(png->height, 480);
    EXPECT_EQ(png->indices, hosttest::WindowPictureOf(RawFrame(raw, kFrames - 1), 2));
    const auto gif = hosttest::DecodeGif(hosttest::ReadFile(folder / "o.gif"), error);
    ASSERT_TRUE(gif) << error;
    EXPECT_EQ(gif->width, 640);
    EXPECT_EQ(gif->height, 480);
    const std::vector<std::int64_t> steps = GifSteps(kFrames);
    ASSERT_EQ(gif->frames.size(), steps.size());
    for (std::size_t n = 0; n < steps.size(); ++n) {
        EXPECT_EQ(gif->frames[n].colours, WindowColours(raw, steps[n], 2)) << n;
    }
}

// --at N flies to frame N and writes that frame alone: the raw frame, the
// picture and the state are those of a flight N + 1 frames long, also past
// the script's end, where frames are idle.
TEST_F(FlyoverCliTest, AtWritesThatFrameAlone) {
    hosttest::WriteFile(folder / "flight.txt", "0 0 U\n0 0 U\n5000 0 R\nidle\n0 0 L\n");
    constexpr int kLong = 13;
    ASSERT_EQ(Flyover({"record", "--seed", "8", "--script", "%s/flight.txt", "--frames",
                       std::to_string(kLong), "--raw", "%s/all.raw"})
                  .exitCode,
              0);
    const std::string all = hosttest::ReadFile(folder / "all.raw");
    for (const int at : {0, 3, 12}) {
        SCOPED_TRACE(at);
        const RunResult run = Flyover({"record", "--seed", "8", "--script", "%s/flight.txt", "--at",
                                       std::to_string(at), "--raw", "%s/o.raw", "--png", "%s/o.png",
                                       "--gif", "%s/o.gif", "--state", "%s/o.state"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("recorded frame " + std::to_string(at) + " alone"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("(1 frame, 0.02 s)"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("(1 raw frame of 64000 bytes)"), std::string::npos) << run.err;
        const std::string raw = hosttest::ReadFile(folder / "o.raw");
        EXPECT_TRUE(raw ==
                    all.substr(static_cast<std::size_t>(at) * tv::kFrameBytes, tv::kFrameBytes));
        std::string error;
        const auto png = hosttest::DecodePng(hosttest::ReadFile(folder / "o.png"), error);
        ASSERT_TRUE(png) << error;
        EXPECT_EQ(png->indices, hosttest::WindowPictureOf(RawFrame(all, at), 1));
        const auto gif = hosttest::DecodeGif(hosttest::ReadFile(folder / "o.gif"), error);
        ASSERT_TRUE(gif) << error;
        ASSERT_EQ(gif->frames.size(), 1u);
        EXPECT_EQ(gif->frames[0].colours, WindowColours(all, at, 1));

        ASSERT_EQ(Flyover({"record", "--seed", "8", "--script", "%s/flight.txt", "--frames",
                           std::to_string(at + 1), "--state", "%s/whole.state"})
                      .exitCode,
                  0);
        EXPECT_EQ(hosttest::ReadFile(folder / "o.state"),
                  hosttest::ReadFile(folder / "whole.state"));
    }
}

// Numbered PNGs: the chosen frames, each under its number, each the frame
// that the raw recording holds at that number.
struct NumberedCase {
    std::vector<std::string> flags;
    std::vector<int> frames;  // the files expected
    int flightFrames;         // how long the flight was
};

TEST_F(FlyoverCliTest, NumberedPngsHoldTheirFrames) {
    const NumberedCase cases[] = {
        {{"--frames", "20", "--png-every", "7"}, {0, 7, 14}, 20},
        {{"--png-frames", "3-5"}, {3, 4, 5}, 6},
        {{"--png-frames", "2-11", "--png-every", "4"}, {2, 6, 10}, 12},
        {{"--png-frames", "0-0"}, {0}, 1},
        {{"--frames", "4", "--png-every", "100"}, {0}, 4},
    };
    for (const NumberedCase& c : cases) {
        SCOPED_TRACE(c.flags[1]);
        ASSERT_EQ(
            Flyover({"record", "--seed", "6", "--frames", "20", "--raw", "%s/all.raw"}).exitCode,
            0);
        const std::string all = hosttest::ReadFile(folder / "all.raw");
        std::vector<std::string> args = {"record", "--seed", "6", "--png", "%s/shot.png"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const RunResult run = Flyover(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("recorded " + std::to_string(c.flightFrames) + " frame"),
                  std::string::npos)
            << run.err;
        std::vector<std::string> expected = fixtures;
        expected.push_back("all.raw");
        for (const int frame : c.frames) {
            char name[32];
            std::snprintf(name, sizeof name, "shot-%06d.png", frame);
            expected.push_back(name);
            std::string error;
            const auto png = hosttest::DecodePng(hosttest::ReadFile(folder / name), error);
            ASSERT_TRUE(png) << name << ": " << error;
            EXPECT_EQ(png->indices, hosttest::WindowPictureOf(RawFrame(all, frame), 1)) << name;
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(hosttest::ListFolder(folder.path()), expected);
        for (const std::string& name : hosttest::ListFolder(folder.path())) {
            std::remove((folder / name).c_str());
        }
    }
}

// A failure after some numbered PNGs were written takes them all away.
TEST_F(FlyoverCliTest, NumberedPngsGoWhenTheRecordingFails) {
    const RunResult run = Flyover({"record", "--frames", "20", "--png", "%s/shot.png",
                                   "--png-every", "1", "--raw", "%s/o.raw"},
                                  {folder.path(), 300000});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(hosttest::ListFolder(folder.path()), fixtures);
}

}  // namespace
