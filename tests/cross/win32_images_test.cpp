// flyover.exe's images under wine against the native flyover's. Its GIFs come
// from the same coder as the native ones, so they must be the same bytes; the
// decoders (giflib's) must find the same pictures in them too, colour for
// colour, with the same frame delays and looping, so that a difference reads
// as a picture's. Its PNGs are encoded by the Windows Imaging Component:
// libpng must find the same palette and indices as in the native PNG. For
// `record` and for `demo`.
//
// Skipped, with the reason, when the Windows build or wine is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_test_support.h"

namespace {

struct ImageCase {
    const char* name;
    std::vector<std::string> args;   // after the program
    std::vector<std::string> files;  // written into the working folder
};

std::string Describe(const hosttest::RunResult& r) {
    return "exit " + std::to_string(r.exitCode) + ", stderr: " + r.err;
}

// The colours a decoded frame shows, through the file's colour table: the
// encoders may order their tables differently.
std::vector<hosttest::Rgb> Colours(const hosttest::DecodedImage& frame,
                                   const std::vector<hosttest::Rgb>& table) {
    std::vector<hosttest::Rgb> colours;
    colours.reserve(frame.indices.size());
    for (const std::uint8_t index : frame.indices) {
        colours.push_back(index < table.size() ? table[index] : hosttest::Rgb{});
    }
    return colours;
}

void ExpectSameGif(const std::string& native, const std::string& windows) {
    std::string error;
    const auto a = hosttest::DecodeGif(native, error);
    ASSERT_TRUE(a.has_value()) << "native: " << error;
    const auto b = hosttest::DecodeGif(windows, error);
    ASSERT_TRUE(b.has_value()) << "flyover.exe: " << error;
    EXPECT_EQ(b->width, a->width);
    EXPECT_EQ(b->height, a->height);
    EXPECT_EQ(b->loopsForever, a->loopsForever);
    ASSERT_EQ(b->frames.size(), a->frames.size());
    for (std::size_t i = 0; i < a->frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(b->frames[i].width, a->frames[i].width);
        EXPECT_EQ(b->frames[i].height, a->frames[i].height);
        EXPECT_EQ(b->frames[i].delayCentiseconds, a->frames[i].delayCentiseconds);
        ASSERT_TRUE(Colours(b->frames[i], b->palette) == Colours(a->frames[i], a->palette))
            << "the pictures differ";
    }
}

void ExpectSamePng(const std::string& native, const std::string& windows) {
    std::string error;
    const auto a = hosttest::DecodePng(native, error);
    ASSERT_TRUE(a.has_value()) << "native: " << error;
    const auto b = hosttest::DecodePng(windows, error);
    ASSERT_TRUE(b.has_value()) << "flyover.exe: " << error;
    EXPECT_EQ(b->width, a->width);
    EXPECT_EQ(b->height, a->height);
    EXPECT_EQ(b->bitDepth, a->bitDepth);
    EXPECT_EQ(b->isPalette, a->isPalette);
    EXPECT_TRUE(b->palette == a->palette) << "the palettes differ";
    EXPECT_TRUE(b->indices == a->indices) << "the pixels differ";
}

class Win32ImagesTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(Win32ImagesTest, DecodeLikeTheNativeHost) {
    const std::string exe = WIN32_FLYOVER;
    const std::string wineRun = WINE_RUN;
    if (access(exe.c_str(), F_OK) != 0) {
        GTEST_SKIP() << exe << " is not built (make test-win32 builds it)";
    }
    if (hosttest::Run({"/bin/sh", "-c", "command -v wine"}).exitCode != 0) {
        GTEST_SKIP() << "wine is not installed (Debian packages wine and wine32:i386)";
    }
    const ImageCase& c = GetParam();
    hosttest::ScratchFolder native;
    hosttest::ScratchFolder windows;
    // A palette with 256 different colours, so that an index mapped to a
    // wrong entry cannot pass.
    std::string palette = "GIMP Palette\n";
    for (int i = 0; i < 256; ++i) {
        palette += std::to_string(i) + " " + std::to_string((i * 97 + 31) % 256) + " " +
                   std::to_string(255 - i / 2) + "\n";
    }
    hosttest::WriteFile(native / "test.gpl", palette);
    hosttest::WriteFile(windows / "test.gpl", palette);

    std::vector<std::string> nativeArgs = {hosttest::FlyoverPath()};
    std::vector<std::string> windowsArgs = {wineRun, exe};
    nativeArgs.insert(nativeArgs.end(), c.args.begin(), c.args.end());
    windowsArgs.insert(windowsArgs.end(), c.args.begin(), c.args.end());
    const hosttest::RunResult a = hosttest::Run(nativeArgs, {native.path()});
    ASSERT_EQ(a.exitCode, 0) << Describe(a);
    const hosttest::RunResult b = hosttest::Run(windowsArgs, {windows.path()});
    ASSERT_EQ(b.exitCode, 0) << Describe(b);
    for (const std::string& file : c.files) {
        SCOPED_TRACE(file);
        const std::string nativeBytes = hosttest::ReadFile(native / file);
        const std::string windowsBytes = hosttest::ReadFile(windows / file);
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".gif") == 0) {
            ExpectSameGif(nativeBytes, windowsBytes);
            EXPECT_TRUE(windowsBytes == nativeBytes) << "the GIFs decode alike but differ in bytes";
        } else {
            ExpectSamePng(nativeBytes, windowsBytes);
        }
    }
    // Nothing else, no temporary among them.
    std::vector<std::string> expected = c.files;
    expected.push_back("test.gpl");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(hosttest::ListFolder(windows.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Win32ImagesTest,
    ::testing::Values(ImageCase{"BuiltInPalette",
                                {"record", "--seed", "1", "--frames", "30", "--gif", "o.gif",
                                 "--png", "o.png"},
                                {"o.gif", "o.png"}},
                      ImageCase{"ScaledWithPaletteFile",
                                {"record", "--seed", "4242", "--frames", "12", "--scale", "3",
                                 "--palette", "test.gpl", "--gif", "o.gif", "--png", "o.png"},
                                {"o.gif", "o.png"}},
                      ImageCase{"ExactFrame",
                                {"record", "--seed", "9", "--frames", "6", "--scale", "2",
                                 "--exact-frame", "--gif", "o.gif", "--png", "o.png"},
                                {"o.gif", "o.png"}},
                      ImageCase{"Demo", {"demo", "--seed", "3"}, {"flyover.gif", "flyover.png"}}),
    [](const ::testing::TestParamInfo<ImageCase>& c) { return std::string(c.param.name); });

}  // namespace
