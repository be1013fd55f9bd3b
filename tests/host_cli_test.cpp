// The flyover program from the outside: exit codes, the one-line errors, the
// files that appear (and those that must not), and what the files hold.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/gif_writer.h"
#include "host/palette.h"
#include "host_test_support.h"
#include "module/view_object.h"

namespace {

using hosttest::RunResult;

// Runs the built program as a child process in a fresh scratch folder and judges it by its exit
// code, its two output streams and the folder listing afterwards. SetUp plants the broken input
// files and then records the listing, which the failure tests expect to find unchanged. The
// success tests record the same flight to several formats at once. The raw file then serves as the
// reference: its size gives the frame count, and the decoded GIF and PNG are compared with its
// frames. The small helpers ahead of the fixture work out which raw frames a GIF should hold and
// pull numbers out of the printed text.
std::vector<hosttest::Rgb> BuiltInColours() {
    std::vector<hosttest::Rgb> out;
    for (const flyover::Rgb& c : flyover::BuiltInPalette()) {
        out.push_back({c.r, c.g, c.b});
    }
    return out;
}

// The whole number that follows `prefix` in `text`, or -1.
long long NumberAfter(const std::string& text, const std::string& prefix) {
    // Only the first occurrence of the prefix counts. Spaces after it are skipped, and reading
    // stops at the first character that is not a digit, so "took: 12.5 ms" with the prefix "took:"
    // gives 12.
    const std::size_t at = text.find(prefix);
    if (at == std::string::npos) {
        return -1;
    }
    std::size_t i = at + prefix.size();
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    // Stays at -1 until a digit is seen, so a prefix followed by no number is reported like a
    // missing prefix and can't be mistaken for a real 0.
    long long value = -1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = (value < 0 ? 0 : value * 10) + (text[i] - '0');
    }
    return value;
}

// Counts newline characters, so a last line without its newline is not counted. Expecting exactly
// 1 therefore also demands that the message ends its line.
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
    // Needs at least one step, since the last step looked at is steps - 1.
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
    // back() needs a list that is not empty, so some step must have been kept by now. The
    // comparison stops the last step from being listed twice when it was kept anyway.
    if (out.back() != steps - 1) {
        out.push_back(steps - 1);
    }
    return out;
}

// Raw frames lie back to back with no header, so frame n starts at n * kFrameBytes. The pointer
// looks into `raw`, which must outlive it, and n must be below the number of frames held; nothing
// is checked here.
const std::uint8_t* RawFrame(const std::string& raw, std::int64_t n) {
    return reinterpret_cast<const std::uint8_t*>(raw.data()) + n * tv::kFrameBytes;
}

// One row of the failure table. The expected error may hold %s as well, and is expanded in the
// same way as the arguments before it is searched for.
struct BadInvocation {
    const char* what;
    std::vector<std::string> args;  // after the program's name; %s is the scratch folder
    int exitCode;
    std::string error;  // a part of the one line on stderr
};

class FlyoverCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hosttest::WriteFile(folder / "not_a_library.so", "this is text, not a library\n");
        // The explicit length of 8 keeps the NUL and the newline after it. Built from the literal
        // alone, the string would end at the NUL and the file would have no faulty second line.
        hosttest::WriteFile(folder / "nul.txt", std::string("0 0 U\n\0\n", 8));
        hosttest::WriteFile(folder / "bad.txt", "0 0 U\n# fine\n1 2 X\n");
        hosttest::WriteFile(folder / "long.txt", "0 0\n" + std::string(100000, '7') + "\n");
        hosttest::WriteFile(folder / "bad.gpl", "GIMP Palette\n1 2 3\n1 2 300\n");
        // Must come after the writes above: the listing has to hold the planted inputs, or each
        // comparison with it would fail.
        fixtures = hosttest::ListFolder(folder.path());
    }

    // Replaces only the first %s in the text, which is enough for one path per argument. Text
    // without %s comes back as it was.
    std::string Expand(const std::string& arg) const {
        std::string out = arg;
        const std::size_t at = out.find("%s");
        if (at != std::string::npos) {
            out.replace(at, 2, folder.path());
        }
        return out;
    }

    // Puts the program's path first and expands every argument. Tests that use hosttest::Child
    // directly skip this step and have to build full paths themselves.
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
    const std::string noGetClass = hosttest::FixtureLibraryPath("no_get_class_module");
    const std::string nullGetClass = hosttest::FixtureLibraryPath("null_get_class_module");
    // Exit code 2 stands for a command line or a module that can't be used, 1 for a script,
    // palette or output file that fails. The number cases sit just past the limits: 2147483648 is
    // one more than the largest frame count, and 4294967299 would turn into the valid seed 3 if it
    // were cut to 32 bits.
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
        {"two outputs in one file",
         {"record", "--gif", "%s/o", "--raw", "%s/o"},
         2,
         "--gif and --raw name the same file"},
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
        {"module is a folder", {"bench", "--module", "%s"}, 2, "is a folder, not a library"},
        {"output in a missing folder",
         {"record", "--frames", "3", "--gif", "%s/no/such/o.gif"},
         1,
         "cannot create '%s/no/such/o.gif': No such file or directory"},
        {"output is a folder", {"record", "--frames", "3", "--png", "%s"}, 1, "it is a folder"},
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
    };
    for (const BadInvocation& c : cases) {
        SCOPED_TRACE(c.what);
        // Running inside the scratch folder means that a file written under a default name, as
        // demo does, would show up in the listing too.
        const RunResult run = Flyover(c.args, {folder.path(), -1});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(LineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(Expand(c.error)), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // All cases share one folder, so a file left by one case also fails the cases after it.
        // Look at the first failing trace.
        EXPECT_EQ(hosttest::ListFolder(folder.path()), fixtures);
    }
}

// A file that outgrows what the system allows fails like a full disk; the
// temporary goes and no output appears.
TEST_F(FlyoverCliTest, WriteFailureMidwayLeavesNoFile) {
    // At 64000 bytes a frame the limit of 300000 falls inside the fifth raw frame (four take
    // 256000), so the write fails after output has begun and not at creation.
    const RunResult run =
        Flyover({"record", "--frames", "20", "--raw", "%s/o.raw", "--gif", "%s/o.gif"},
                {folder.path(), 300000});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(hosttest::ListFolder(folder.path()), fixtures);
}

TEST_F(FlyoverCliTest, GifAndPngDecodeToTheRecordedFrames) {
    hosttest::WriteFile(folder / "flight.txt", "0 0 U\n0 0 U\n0 0 L\nidle\n2 0 UR\n0 -100000 D\n");
    constexpr int kFrames = 33;
    const RunResult run = Flyover({"record", "--seed", "4242", "--frames", std::to_string(kFrames),
                                   "--script", "%s/flight.txt", "--scale", "2", "--gif", "%s/o.gif",
                                   "--png", "%s/o.png", "--raw", "%s/o.raw"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string raw = hosttest::ReadFile(folder / "o.raw");
    // An assertion, because RawFrame below reads at offsets that are only valid when all 33 frames
    // are there.
    ASSERT_EQ(raw.size(), kFrames * static_cast<std::size_t>(tv::kFrameBytes));

    std::string error;
    const auto gif = hosttest::DecodeGif(hosttest::ReadFile(folder / "o.gif"), error);
    ASSERT_TRUE(gif) << error;
    EXPECT_EQ(gif->width, 640);
    EXPECT_EQ(gif->height, 400);
    EXPECT_EQ(gif->palette, BuiltInColours());
    EXPECT_TRUE(gif->loopsForever);
    const std::vector<std::int64_t> steps = GifSteps(kFrames);
    ASSERT_EQ(gif->frames.size(), steps.size());
    ASSERT_EQ(gif->frames.size(), GifFramesFor(kFrames));
    for (std::size_t n = 0; n < steps.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(gif->frames[n].delayCentiseconds, 2);
        // steps[n] maps the GIF's own frame number to the raw frame it was made from, since the
        // GIF may skip steps.
        ASSERT_EQ(gif->frames[n].indices, hosttest::PictureOf(RawFrame(raw, steps[n]), 2));
    }

    const auto png = hosttest::DecodePng(hosttest::ReadFile(folder / "o.png"), error);
    ASSERT_TRUE(png) << error;
    EXPECT_TRUE(png->isPalette);
    EXPECT_EQ(png->palette, BuiltInColours());
    // The PNG holds the last frame, whether or not the GIF's regular choice of steps includes it.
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
    // The file gives only two colours. The output palette must still have 256 entries, with 2 to
    // 255 black.
    std::vector<hosttest::Rgb> expected(256, hosttest::Rgb{0, 0, 0});
    expected[0] = {9, 8, 7};
    expected[1] = {1, 2, 3};
    EXPECT_EQ(png->palette, expected);
}

// The exit code follows the shell's convention of 128 plus the signal number: 130 for SIGINT (2)
// and 143 for SIGTERM (15).
struct Interrupt {
    int signal;
    int exitCode;
};

class FlyoverInterruptTest : public FlyoverCliTest,
                             public ::testing::WithParamInterface<Interrupt> {};

TEST_P(FlyoverInterruptTest, FinishesTheFilesWithTheFramesSoFar) {
    // The frame count is within the accepted range but far too large to finish before the signal
    // arrives.
    hosttest::Child child({hosttest::FlyoverPath(), "record", "--seed", "5", "--frames",
                           "2000000000", "--gif", folder / "o.gif", "--png", folder / "o.png",
                           "--raw", folder / "o.raw"});
    // Wait until a few frames are on their way to the raw file's temporary.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls the temporary's size until it holds three frames, 192000 bytes. That is what allows
    // the later check for at least 3 kept frames; a signal sent sooner could find nothing
    // recorded.
    for (bool started = false; !started;) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the recording did not start";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (const std::string& name : hosttest::ListFolder(folder.path())) {
            std::error_code ignored;
            if (name.find("o.raw.tmp") != std::string::npos &&
                std::filesystem::file_size(folder / name, ignored) >= 3 * 64000u) {
                started = true;
            }
        }
    }
    ASSERT_EQ(kill(child.pid(), GetParam().signal), 0);
    const RunResult run = child.Wait();
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;

    // The count the program reports drives the checks below: the raw size, the number of GIF
    // frames and the frame that must come last.
    const long long frames = NumberAfter(run.err, "interrupted: kept the");
    ASSERT_GT(frames, 0) << run.err;
    EXPECT_GE(frames, 3);
    std::vector<std::string> expected = fixtures;
    for (const char* name : {"o.gif", "o.png", "o.raw"}) {
        expected.push_back(name);
    }
    // Sorted because the whole listing is compared in order. The match also shows that no
    // temporary is left beside the three outputs.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(hosttest::ListFolder(folder.path()), expected);

    const std::string raw = hosttest::ReadFile(folder / "o.raw");
    EXPECT_EQ(raw.size(), static_cast<std::size_t>(frames) * tv::kFrameBytes);
    std::string error;
    const auto gif = hosttest::DecodeGif(hosttest::ReadFile(folder / "o.gif"), error);
    ASSERT_TRUE(gif) << error;
    EXPECT_EQ(gif->frames.size(), GifFramesFor(frames));
    // No --scale was given, so the pictures are compared at scale 1.
    EXPECT_EQ(gif->frames.back().indices, hosttest::PictureOf(RawFrame(raw, frames - 1), 1));
    const auto png = hosttest::DecodePng(hosttest::ReadFile(folder / "o.png"), error);
    ASSERT_TRUE(png) << error;
    EXPECT_EQ(png->indices, hosttest::PictureOf(RawFrame(raw, frames - 1), 1));
}

INSTANTIATE_TEST_SUITE_P(Signals, FlyoverInterruptTest,
                         ::testing::Values(Interrupt{SIGINT, 130}, Interrupt{SIGTERM, 143}),
                         [](const auto& test) {
                             // This becomes part of the test's name, where GoogleTest accepts only
                             // letters, digits and underscores.
                             return test.param.signal == SIGINT ? "Sigint" : "Sigterm";
                         });

TEST_F(FlyoverCliTest, DemoWritesGifAndPngHereAndSaysWhere) {
    // demo gets no output paths here, so the working folder decides where its files land.
    const RunResult run = Flyover({"demo", "--seed", "2024"}, {folder.path(), -1});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("wrote " + (folder / "flyover.gif")), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("wrote " + (folder / "flyover.png")), std::string::npos) << run.err;
    std::string error;
    const auto gif = hosttest::DecodeGif(hosttest::ReadFile(folder / "flyover.gif"), error);
    ASSERT_TRUE(gif) << error;
    // Ten seconds at 2 cs a frame.
    EXPECT_EQ(gif->frames.size(), 500u);
    const auto png = hosttest::DecodePng(hosttest::ReadFile(folder / "flyover.png"), error);
    ASSERT_TRUE(png) << error;
    EXPECT_EQ(png->indices, gif->frames.back().indices);
    // The flight moves and turns: its first and last pictures differ.
    EXPECT_NE(gif->frames.front().indices, gif->frames.back().indices);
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

// Ten times the frames, the same peak memory: frames stream to the outputs.
TEST_F(FlyoverCliTest, LongRecordingKeepsMemoryFlat) {
    // Both outputs discard their data, so only the program's own memory counts. They are two
    // different devices because two outputs with the same name are refused. The lambda returns a
    // value, which rules out ASSERT macros inside it.
    const auto peak = [&](int frames) {
        const RunResult run = Flyover({"record", "--frames", std::to_string(frames), "--gif",
                                       "/dev/null", "--raw", "/dev/zero"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.maxRssKiB;
    };
    const long shortRun = peak(150);
    const long longRun = peak(1500);
    // The longer run has 1350 more frames, about 84000 KiB of raw data. Keeping them would go far
    // beyond the 4096 KiB allowed, which leaves room for ordinary variation between runs.
    EXPECT_LT(longRun - shortRun, 4 * 1024) << shortRun << " KiB vs " << longRun << " KiB";
}

}  // namespace
