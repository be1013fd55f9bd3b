#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host_test_support.h"
#include "output/atomic_file.h"
#include "output/gif_writer.h"
#include "output/png_writer.h"
#include "output/raw_writer.h"
#include "output/state_writer.h"

namespace flyover {
namespace {

// Asymmetric in both directions, different for every frame number, so that a
// flip, a mirror or a mixed-up frame shows.
std::vector<std::uint8_t> TestFrame(int n) {
    std::vector<std::uint8_t> frame(tv::kFrameBytes);
    for (int row = 0; row < 200; ++row) {
        for (int x = 0; x < 320; ++x) {
            frame[row * 320 + x] =
                static_cast<std::uint8_t>(row * 7 + x * 3 + n * 11 + (x > row ? 1 : 0));
        }
    }
    return frame;
}

Palette TestPalette() {
    Palette p;
    for (int i = 0; i < 256; ++i) {
        p[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                static_cast<std::uint8_t>(i * 7 % 256)};
    }
    return p;
}

std::vector<hosttest::Rgb> AsRgb(const Palette& p) {
    std::vector<hosttest::Rgb> out;
    for (const Rgb& c : p) {
        out.push_back({c.r, c.g, c.b});
    }
    return out;
}

// A sink that takes `budget` bytes and then fails.
struct LimitedSink {
    std::size_t budget;
    std::string bytes;

    ByteSink Sink() {
        return {this, [](void* context, const void* data, std::size_t size) {
                    auto* self = static_cast<LimitedSink*>(context);
                    if (size > self->budget) {
                        return false;
                    }
                    self->budget -= size;
                    self->bytes.append(static_cast<const char*>(data), size);
                    return true;
                }};
    }
};

// The enlargements the writers are checked at: square blocks, and the
// window's 4:3 shape, where the rows repeat unevenly unless the factor is a
// multiple of 5.
struct Enlargement {
    int factor;
    PictureShape shape;
};
constexpr Enlargement kEnlargements[] = {{1, PictureShape::kExact},
                                         {3, PictureShape::kExact},
                                         {1, PictureShape::kWindow},
                                         {2, PictureShape::kWindow},
                                         {5, PictureShape::kWindow}};

std::vector<std::uint8_t> ExpectedPicture(const std::uint8_t* frame, Enlargement e) {
    return e.shape == PictureShape::kExact ? hosttest::PictureOf(frame, e.factor)
                                           : hosttest::WindowPictureOf(frame, e.factor);
}

int ExpectedHeight(Enlargement e) {
    return (e.shape == PictureShape::kExact ? 200 : 240) * e.factor;
}

TEST(GifWriterTest, FramesDecodeToThePictureThroughThePalette) {
    for (const Enlargement e : kEnlargements) {
        SCOPED_TRACE(testing::Message()
                     << e.factor << (e.shape == PictureShape::kExact ? " exact" : " 4:3"));
        const int scale = e.factor;
        std::string bytes;
        GifWriter gif;
        std::string error;
        ASSERT_TRUE(gif.Begin(StringSink(bytes), TestPalette(), {e.factor, e.shape}, error))
            << error;
        for (int n = 0; n < 3; ++n) {
            ASSERT_TRUE(gif.AddFrame(TestFrame(n).data(), 2 + n, error)) << error;
        }
        ASSERT_TRUE(gif.Finish(error)) << error;
        EXPECT_EQ(gif.frameCount(), 3);
        EXPECT_EQ(bytes.substr(0, 6), "GIF89a");

        const auto decoded = hosttest::DecodeGif(bytes, error);
        ASSERT_TRUE(decoded) << error;
        EXPECT_EQ(decoded->width, 320 * scale);
        EXPECT_EQ(decoded->height, ExpectedHeight(e));
        EXPECT_EQ(decoded->palette, AsRgb(TestPalette()));
        ASSERT_EQ(decoded->frames.size(), 3u);
        for (int n = 0; n < 3; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(decoded->frames[n].delayCentiseconds, 2 + n);
            EXPECT_EQ(decoded->frames[n].indices, ExpectedPicture(TestFrame(n).data(), e));
        }
        EXPECT_TRUE(decoded->loopsForever);
    }
}

bool WriteTestGif(ByteSink sink, std::string& error) {
    GifWriter gif;
    bool ok = gif.Begin(sink, TestPalette(), {}, error);
    for (int n = 0; ok && n < 4; ++n) {
        ok = gif.AddFrame(TestFrame(n).data(), 2, error);
    }
    return ok && gif.Finish(error);
}

// Real time at 70 steps a second with 2 cs frames: 5 of every 7 steps, the
// first one among them, never two steps dropped in a row, and the n-th kept
// frame, shown at n * 2 cs, is within one step of its step's own time.
TEST(GifWriterTest, KeepsFiveOfSevenStepsOnTheFlightsClock) {
    std::int64_t kept = 0;
    std::int64_t lastKept = -1;
    EXPECT_TRUE(GifKeepsStep(0));
    for (std::int64_t step = 0; step < 7000; ++step) {
        if (!GifKeepsStep(step)) {
            continue;
        }
        EXPECT_LE(step - lastKept, 2) << step;
        // |step / 70 s - kept * 0.02 s| < 1 / 70 s, in units of 1 / 350 s.
        EXPECT_LT(std::abs(step * 5 - kept * 7), 5) << step;
        lastKept = step;
        ++kept;
    }
    EXPECT_EQ(kept, 5000);
    EXPECT_TRUE(GifKeepsStep(699));  // the demo flight's last frame
}

// Worked by hand: 200 rows shown as 240 (factor 1) sample each output row at
// its centre, (y + 1/2) * 5 / 6, so every five frame rows take 1, 1, 2, 1, 1
// output rows, the third of each five doubled; at factor 5 (1200 rows) every
// frame row is a block of exactly 6.
TEST(PictureScaleTest, WindowShapeRepeatsRowsAsTheWindowSamplesThem) {
    const PictureScale one{1, PictureShape::kWindow};
    EXPECT_EQ(one.width(), 320);
    EXPECT_EQ(one.height(), 240);
    const int firstRows[] = {0, 1, 2, 2, 3, 4, 5, 6, 7, 7, 8, 9};
    for (int y = 0; y < 12; ++y) {
        EXPECT_EQ(one.SourceRow(y), firstRows[y]) << y;
    }
    EXPECT_EQ(one.SourceRow(239), 199);
    const PictureScale five{5, PictureShape::kWindow};
    EXPECT_EQ(five.height(), 1200);
    for (int y = 0; y < 1200; ++y) {
        ASSERT_EQ(five.SourceRow(y), y / 6) << y;
    }
    const PictureScale exact{3, PictureShape::kExact};
    EXPECT_EQ(exact.height(), 600);
    for (int y = 0; y < 600; ++y) {
        ASSERT_EQ(exact.SourceRow(y), y / 3) << y;
    }
}

TEST(PngWriterTest, DecodesToThePictureWithTheWholePalette) {
    for (const Enlargement e : kEnlargements) {
        SCOPED_TRACE(testing::Message()
                     << e.factor << (e.shape == PictureShape::kExact ? " exact" : " 4:3"));
        const int scale = e.factor;
        std::string bytes;
        std::string error;
        ASSERT_TRUE(WritePng(StringSink(bytes), TestFrame(5).data(), TestPalette(),
                             {e.factor, e.shape}, error))
            << error;
        const auto decoded = hosttest::DecodePng(bytes, error);
        ASSERT_TRUE(decoded) << error;
        EXPECT_TRUE(decoded->isPalette);
        EXPECT_EQ(decoded->bitDepth, 8);
        EXPECT_EQ(decoded->width, 320 * scale);
        EXPECT_EQ(decoded->height, ExpectedHeight(e));
        EXPECT_EQ(decoded->palette, AsRgb(TestPalette()));
        EXPECT_EQ(decoded->indices, ExpectedPicture(TestFrame(5).data(), e));
    }
}

bool WriteTestPng(ByteSink sink, std::string& error) {
    return WritePng(sink, TestFrame(0).data(), TestPalette(), {}, error);
}

// A sink that fails anywhere, from the first byte to the last, fails the
// image, and the writer says which and why.
struct FailingSinkCase {
    const char* format;
    bool (*write)(ByteSink, std::string&);
    std::size_t early;  // a second budget near the start, inside the header
    std::string error;  // the start of the message
};

TEST(ImageWriterTest, ReportsAFailingSink) {
    const FailingSinkCase cases[] = {
        {"GIF", &WriteTestGif, 10, "GIF: cannot "},
        {"PNG", &WriteTestPng, 100, "PNG: cannot encode: write failed"},
    };
    for (const FailingSinkCase& c : cases) {
        SCOPED_TRACE(c.format);
        std::string whole;
        std::string error;
        ASSERT_TRUE(c.write(StringSink(whole), error)) << error;
        for (const std::size_t budget :
             {std::size_t{0}, c.early, whole.size() / 2, whole.size() - 1}) {
            SCOPED_TRACE(budget);
            LimitedSink sink{budget, {}};
            error.clear();
            EXPECT_FALSE(c.write(sink.Sink(), error));
            EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
        }
    }
}

TEST(RawWriterTest, AppendsFramesInBufferOrder) {
    std::string bytes;
    ASSERT_TRUE(WriteRawFrame(StringSink(bytes), TestFrame(0).data()));
    ASSERT_TRUE(WriteRawFrame(StringSink(bytes), TestFrame(1).data()));
    ASSERT_EQ(bytes.size(), 128000u);
    const auto second = TestFrame(1);
    EXPECT_EQ(bytes.substr(64000), std::string(second.begin(), second.end()));
}

// Expected texts from tests/state_float_cases.py: float.hex of the value,
// and the fewest characters that read back as the same float (fixed unless
// the exponent form is shorter; among equally short ones the nearest).
TEST(StateWriterTest, FloatsAreExactHexThenShortestDecimal) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0x0p+0 (0)"},
        {-0.0f, "-0x0p+0 (-0)"},
        {4096.0f, "0x1p+12 (4096)"},
        {-4096.5f, "-0x1.0008p+12 (-4096.5)"},
        {3.14159274f, "0x1.921fb6p+1 (3.1415927)"},
        {0.005f, "0x1.47ae14p-8 (0.005)"},
        {1e-9f, "0x1.12e0bep-30 (1e-09)"},
        {2147483.75f, "0x1.0624dep+21 (2147483.8)"},
        // As short in its exact digits as rounded: exact wins.
        {123456792.0f, "0x1.d6f346p+26 (123456792)"},
        {-1e10f, "-0x1.2a05f2p+33 (-1e+10)"},
        {std::numeric_limits<float>::max(), "0x1.fffffep+127 (3.4028235e+38)"},
        // The smallest subnormal, normalised as a double.
        {std::numeric_limits<float>::denorm_min(), "0x1p-149 (1e-45)"},
        {kInf, "inf (inf)"},
        {-kInf, "-inf (-inf)"},
        {std::numeric_limits<float>::quiet_NaN(), "nan (nan)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatStateFloat(c.value), c.text);
    }
}

TEST(StateWriterTest, WritesOneLinePerMemberInOrder) {
    FlightState state;
    state.posX = -2147483647 - 1;
    state.posY = 127;
    state.heading = 75.13500213623047f;
    state.turnRate = -0.005f;
    state.speed = 18576.0f;
    state.thrust = 4096.0f;
    state.paletteBase = 192;
    std::string text;
    ASSERT_TRUE(WriteFlightState(StringSink(text), state));
    EXPECT_EQ(text,
              "posX -2147483648\n"
              "posY 127\n"
              "heading 0x1.2c8a3ep+6 (75.135)\n"
              "turnRate -0x1.47ae14p-8 (-0.005)\n"
              "speed 0x1.224p+14 (18576)\n"
              "thrust 0x1p+12 (4096)\n"
              "paletteBase 192\n");
    LimitedSink full{10, {}};
    EXPECT_FALSE(WriteFlightState(full.Sink(), state));
}

class AtomicFileTest : public ::testing::Test {
  protected:
    hosttest::ScratchFolder folder;
};

TEST_F(AtomicFileTest, CommitLeavesOnlyTheFinishedFile) {
    const std::string path = folder / "out.bin";
    AtomicFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, error)) << error;
    ASSERT_TRUE(file.Sink().Write("hello", 5));
    // While it is written, the target does not exist yet.
    EXPECT_FALSE(hosttest::FileExists(path));
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_EQ(hosttest::ReadFile(path), "hello");
    EXPECT_EQ(hosttest::ListFolder(folder.path()), std::vector<std::string>{"out.bin"});
}

// Flush is the first half of Commit: the bytes are out, the target is not
// there yet, and the file can still be given up.
TEST_F(AtomicFileTest, FlushedFileAppearsOnlyAtCommit) {
    std::string error;
    AtomicFile kept;
    AtomicFile dropped;
    ASSERT_TRUE(kept.Open(folder / "kept", error)) << error;
    ASSERT_TRUE(dropped.Open(folder / "dropped", error)) << error;
    ASSERT_TRUE(kept.Sink().Write("abc", 3));
    ASSERT_TRUE(dropped.Sink().Write("xyz", 3));
    ASSERT_TRUE(kept.Flush(error)) << error;
    ASSERT_TRUE(dropped.Flush(error)) << error;
    EXPECT_FALSE(kept.Sink().Write("d", 1));
    EXPECT_FALSE(hosttest::FileExists(folder / "kept"));
    dropped.Abandon();
    ASSERT_TRUE(kept.Commit(error)) << error;
    EXPECT_EQ(hosttest::ReadFile(folder / "kept"), "abc");
    EXPECT_EQ(hosttest::ListFolder(folder.path()), std::vector<std::string>{"kept"});
}

TEST_F(AtomicFileTest, AbandonedOrDroppedFileLeavesNothingAndKeepsTheOld) {
    const std::string path = folder / "out.bin";
    hosttest::WriteFile(path, "old");
    {
        AtomicFile file;
        std::string error;
        ASSERT_TRUE(file.Open(path, error)) << error;
        ASSERT_TRUE(file.Sink().Write("new", 3));
        file.Abandon();
    }
    {
        AtomicFile file;
        std::string error;
        ASSERT_TRUE(file.Open(path, error)) << error;
        ASSERT_TRUE(file.Sink().Write("new", 3));
    }
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(path, error,
                                     [](ByteSink sink) { return sink.Write("new", 3) && false; }));
    EXPECT_EQ(error, "cannot write '" + path + "'");
    EXPECT_EQ(hosttest::ReadFile(path), "old");
    EXPECT_EQ(hosttest::ListFolder(folder.path()), std::vector<std::string>{"out.bin"});
}

TEST_F(AtomicFileTest, NewFileGetsTheUsualPermissions) {
    const mode_t previous = umask(022);
    std::string error;
    const bool ok =
        WriteFileAtomically(folder / "f", error, [](ByteSink sink) { return sink.Write("x", 1); });
    umask(previous);
    ASSERT_TRUE(ok) << error;
    struct stat info {};
    ASSERT_EQ(stat((folder / "f").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(AtomicFileTest, BadTargetsFailAtOpenWithOneLine) {
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {folder / "missing/out.gif", "cannot create '" + (folder / "missing/out.gif") +
                                         "': No such file or directory (writing in " +
                                         (folder / "missing/") + ")"},
        {folder.path(), "cannot create '" + folder.path() + "': it is a folder"},
        {"", "cannot create '': empty file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        AtomicFile file;
        std::string error;
        EXPECT_FALSE(file.Open(c.path, error));
        EXPECT_EQ(error, c.error);
    }
    EXPECT_TRUE(hosttest::ListFolder(folder.path()).empty());
}

TEST_F(AtomicFileTest, DevicesAreWrittenDirectlyAndAFullOneFails) {
    std::string error;
    EXPECT_TRUE(WriteFileAtomically("/dev/null", error, [](ByteSink sink) {
        return sink.Write("x", 1);
    })) << error;

    // Small writes stay in the buffer, so the failure shows at Commit; large
    // ones fail at once. Either way it is the device's own reason.
    for (const std::size_t size : {std::size_t{10}, std::size_t{1} << 20}) {
        SCOPED_TRACE(size);
        const std::string bytes(size, 'x');
        error.clear();
        EXPECT_FALSE(WriteFileAtomically(
            "/dev/full", error, [&](ByteSink sink) { return sink.Write(bytes.data(), size); }));
        EXPECT_EQ(error, "cannot write '/dev/full': No space left on device");
    }
    struct stat info {};
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

}  // namespace
}  // namespace flyover
