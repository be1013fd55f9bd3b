#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "failing_allocation.h"
#include "files/atomic_file.h"
#include "files/file_system.h"
#include "host_test_support.h"
#include "limited_sink.h"
#include "output/gif_writer.h"
#include "output/png_writer.h"
#include "output/raw_writer.h"
#include "output/state_writer.h"
#include "picture/frame_image.h"

namespace flyover {
namespace {

using hosttest::TestFrame;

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

std::vector<hosttest::Rgb> ColoursOf(const std::vector<std::uint8_t>& frame, const Palette& p,
                                     int scale) {
    return hosttest::ColoursOf(hosttest::PictureOf(frame.data(), scale), AsRgb(p));
}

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

std::vector<hosttest::Rgb> Sorted(std::vector<hosttest::Rgb> colours) {
    std::sort(colours.begin(), colours.end());
    return colours;
}

struct Gif {
    std::string bytes;
    hosttest::DecodedGif decoded;
};

// The frames through a writer with `workers` threads, decoded by giflib.
Gif WriteAndDecode(const std::vector<std::vector<std::uint8_t>>& frames, const Palette& palette,
                   PictureScale scale, int workers) {
    Gif gif;
    GifWriter writer(workers);
    std::string error;
    EXPECT_TRUE(writer.Begin(StringSink(gif.bytes), palette, scale, error)) << error;
    for (std::size_t n = 0; n < frames.size(); ++n) {
        EXPECT_TRUE(writer.AddFrame(frames[n].data(), 2 + static_cast<int>(n % 3), error)) << error;
    }
    EXPECT_TRUE(writer.Finish(error)) << error;
    EXPECT_EQ(writer.frameCount(), static_cast<std::int64_t>(frames.size()));
    const auto decoded = hosttest::DecodeGif(gif.bytes, error);
    EXPECT_TRUE(decoded) << error;
    if (decoded) {
        gif.decoded = *decoded;
    }
    return gif;
}

// The exact shape, square blocks `scale` wide: the frames pixel for pixel.
Gif WriteAndDecode(const std::vector<std::vector<std::uint8_t>>& frames, const Palette& palette,
                   int scale, int workers) {
    return WriteAndDecode(frames, palette, PictureScale{scale, PictureShape::kExact}, workers);
}

TEST(GifWriterTest, FramesDecodeToThePictureThroughThePalette) {
    for (const Enlargement e : kEnlargements) {
        SCOPED_TRACE(testing::Message()
                     << e.factor << (e.shape == PictureShape::kExact ? " exact" : " 4:3"));
        const int scale = e.factor;
        const std::vector<std::vector<std::uint8_t>> frames = {TestFrame(0), TestFrame(1),
                                                               TestFrame(2)};
        const Gif gif = WriteAndDecode(frames, TestPalette(), {e.factor, e.shape}, 0);
        EXPECT_EQ(gif.bytes.substr(0, 6), "GIF89a");
        EXPECT_EQ(gif.decoded.width, 320 * scale);
        EXPECT_EQ(gif.decoded.height, ExpectedHeight(e));
        EXPECT_EQ(Sorted(gif.decoded.palette), Sorted(AsRgb(TestPalette())));
        ASSERT_EQ(gif.decoded.frames.size(), 3u);
        for (int n = 0; n < 3; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(gif.decoded.frames[n].delayCentiseconds, 2 + n);
            EXPECT_EQ(
                gif.decoded.frames[n].colours,
                hosttest::ColoursOf(ExpectedPicture(frames[n].data(), e), AsRgb(TestPalette())));
        }
        EXPECT_TRUE(gif.decoded.loopsForever);
    }
}

// What the module paints: sky (index 0) above a horizon that wanders, and
// ground in the 64 shades of one band below, different in every column, in
// the picture's top-down rows.
std::vector<std::uint8_t> BandPicture(int band, int shift) {
    std::vector<std::uint8_t> frame(tv::kFrameBytes);
    for (int y = 0; y < 200; ++y) {
        std::uint8_t* row = frame.data() + (199 - y) * 320;
        for (int x = 0; x < 320; ++x) {
            const int horizon = 60 + (x * 7 + shift * 3) % 23;
            row[x] = y < horizon ? 0
                                 : static_cast<std::uint8_t>(
                                       band + (x / 3 + y / 2 + shift * 5 + (x * x) % 7) % 64);
        }
    }
    return frame;
}

void SetPicturePixel(std::vector<std::uint8_t>& frame, int x, int y, int value) {
    frame[static_cast<std::size_t>(199 - y) * 320 + x] = static_cast<std::uint8_t>(value);
}

// A short flight of the kinds of change a recording meets; frame 2 differs
// from frame 1 in the square (100, 120) - (140, 150) only.
std::vector<std::vector<std::uint8_t>> BandFlight(int band) {
    std::vector<std::vector<std::uint8_t>> frames;
    frames.push_back(BandPicture(band, 0));
    frames.push_back(frames.back());  // nothing changed
    frames.push_back(frames.back());
    for (int y = 120; y < 150; ++y) {
        for (int x = 100; x < 140; ++x) {
            SetPicturePixel(frames.back(), x, y, band + (x + y) % 64);
        }
    }
    frames.push_back(frames.back());  // scattered changes all over
    for (int i = 0; i < 64000; i += 37) {
        SetPicturePixel(frames.back(), i % 320, i / 320, band + i % 61);
    }
    frames.push_back(BandPicture(band, 1));  // everything moved
    frames.push_back(BandPicture(band, 2));
    frames.push_back(frames.back());  // colours from outside the band
    SetPicturePixel(frames.back(), 5, 199, 1);
    SetPicturePixel(frames.back(), 319, 0, 255);
    SetPicturePixel(frames.back(), 160, 100, (band + 64) % 256);
    return frames;
}

struct FlightCase {
    int band;
    int scale;
    int workers;
};

class GifWriterFlightTest : public ::testing::TestWithParam<FlightCase> {};

TEST_P(GifWriterFlightTest, EveryFrameShowsItsBufferInSevenBitCodes) {
    const FlightCase c = GetParam();
    const std::vector<std::vector<std::uint8_t>> frames = BandFlight(c.band);
    const Gif gif = WriteAndDecode(frames, BuiltInPalette(), c.scale, c.workers);
    ASSERT_EQ(gif.decoded.frames.size(), frames.size());
    for (std::size_t n = 0; n < frames.size(); ++n) {
        SCOPED_TRACE(n);
        const hosttest::DecodedImage& frame = gif.decoded.frames[n];
        EXPECT_EQ(frame.colours, ColoursOf(frames[n], BuiltInPalette(), c.scale));
        if (n + 1 < frames.size()) {
            EXPECT_LE(frame.codeSize, 7);
        }
    }
    const int k = c.scale;
    EXPECT_EQ(gif.decoded.frames[0].drawn, (std::array<int, 4>{0, 0, 320 * k, 200 * k}));
    EXPECT_EQ(gif.decoded.frames[0].transparentIndex, -1);
    EXPECT_EQ(gif.decoded.frames[1].drawn, (std::array<int, 4>{0, 0, k, k}));
    EXPECT_EQ(gif.decoded.frames[2].drawn, (std::array<int, 4>{100 * k, 120 * k, 40 * k, 30 * k}));
}

INSTANTIATE_TEST_SUITE_P(Bands, GifWriterFlightTest,
                         ::testing::Values(FlightCase{0, 1, 1}, FlightCase{64, 1, 4},
                                           FlightCase{128, 2, 0}, FlightCase{192, 3, 2}),
                         [](const auto& test) {
                             return "Band" + std::to_string(test.param.band) + "Scale" +
                                    std::to_string(test.param.scale) + "Workers" +
                                    std::to_string(test.param.workers);
                         });

// Frames are coded apart from each other, on however many threads, and put
// together in order: the file is the same byte for byte. More frames than
// the workers hold at once, so that the ring of frames in flight wraps.
TEST(GifWriterTest, BytesDoNotDependOnTheNumberOfWorkers) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (int n = 0; n < 40; ++n) {
        frames.push_back(BandPicture(192, n / 2));
        SetPicturePixel(frames.back(), n * 7, n * 4, 192 + n);
    }
    const std::string one = WriteAndDecode(frames, BuiltInPalette(), 2, 1).bytes;
    for (const int workers : {2, 3, kMaxGifWorkers}) {
        SCOPED_TRACE(workers);
        EXPECT_EQ(WriteAndDecode(frames, BuiltInPalette(), 2, workers).bytes, one);
    }
}

// Memory running out on a worker, as it makes its coder or codes a frame,
// reaches the caller's thread as std::bad_alloc, to be reported there like
// any other shortage, instead of ending the process.
TEST(GifWriterTest, WorkerOutOfMemoryReachesTheCaller) {
    const std::vector<std::uint8_t> frame = BandPicture(192, 0);
    std::string bytes;
    GifWriter writer(kMaxGifWorkers);
    std::string error;
    ASSERT_TRUE(writer.Begin(StringSink(bytes), BuiltInPalette(), {}, error)) << error;
    hosttest::FailAllocationsOnOtherThreads(true);
    EXPECT_THROW(
        {
            for (int n = 0; n < 40; ++n) {
                writer.AddFrame(frame.data(), 2, error);
            }
            writer.Finish(error);
        },
        std::bad_alloc);
    hosttest::FailAllocationsOnOtherThreads(false);
}

// Noise codes poorly; a few changed pixels in it should cost little more
// than themselves, which needs the unchanged ones left transparent (in an
// entry the noise leaves free: it has 128 colours).
TEST(GifWriterTest, SparseChangesCostLittle) {
    std::vector<std::uint8_t> noise(tv::kFrameBytes);
    std::uint32_t state = 12345;
    for (std::uint8_t& v : noise) {
        state = state * 1103515245u + 12345u;
        v = static_cast<std::uint8_t>(state >> 25);
    }
    std::vector<std::uint8_t> sparse = noise;
    for (int i = 0; i < tv::kFrameBytes; i += 50) {
        sparse[static_cast<std::size_t>(i)] ^= 1;
    }
    const std::size_t alone = WriteAndDecode({noise}, TestPalette(), 1, 1).bytes.size();
    const Gif both = WriteAndDecode({noise, sparse}, TestPalette(), 1, 1);
    EXPECT_EQ(both.decoded.frames.back().colours, ColoursOf(sparse, TestPalette(), 1));
    EXPECT_GT(alone, 40000u);
    EXPECT_LT(both.bytes.size() - alone, alone / 4);
}

// A landscape at rest: shading that wanders up or down a step every other
// pixel above, and below ground that moved, where two of every three pixels
// change and the unchanged ones are scattered. A few pixels changing in the
// shading above (one in 40 of each row) should cost little more than
// themselves, which needs their long unchanged stretches left transparent
// while the ground below, where transparency breaks up the colours, stays
// shown.
TEST(GifWriterTest, LongUnchangedStretchesCostLittleBesideMovingGround) {
    std::uint32_t state = 777;
    const auto random = [&state](std::uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 16) % below);
    };
    std::vector<int> shading(320 * 100);
    for (int y = 0; y < 100; ++y) {
        int v = 32;
        for (int x = 0; x < 320; ++x) {
            v = x % 2 == 0 ? std::clamp(v + random(3) - 1, 0, 63) : v;
            shading[static_cast<std::size_t>(y * 320 + x)] = v;
        }
    }
    std::vector<int> ground(108 * 100);
    for (int& v : ground) {
        v = random(64);
    }
    const auto picture = [&](int shift, bool sparseChanges) {
        std::vector<std::uint8_t> frame(tv::kFrameBytes);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                int v = 0;
                if (y < 100) {
                    v = shading[static_cast<std::size_t>(y * 320 + x)];
                    v = sparseChanges && (x + 7 * y) % 40 == 0 ? (v + 32) % 64 : v;
                } else {
                    v = ground[static_cast<std::size_t>((y - 100) * 108 + (x + shift) / 3)];
                }
                SetPicturePixel(frame, x, y, 64 + v);
            }
        }
        return frame;
    };
    const std::vector<std::uint8_t> before = picture(0, false);
    const std::vector<std::uint8_t> groundMoved = picture(1, false);
    const std::vector<std::uint8_t> both = picture(1, true);
    const std::size_t groundOnly =
        WriteAndDecode({before, groundMoved}, BuiltInPalette(), 1, 1).bytes.size();
    const Gif gif = WriteAndDecode({before, both}, BuiltInPalette(), 1, 1);
    ASSERT_EQ(gif.decoded.frames.size(), 2u);
    EXPECT_EQ(gif.decoded.frames[1].colours, ColoursOf(both, BuiltInPalette(), 1));
    // 800 changed pixels among 32,000 of shading: at most two codes of 12
    // bits each, one for the pixel and one to go on with the stretch. The
    // shading in full costs about 10 KB.
    EXPECT_LT(gif.bytes.size() - groundOnly, 800u * 2 * 12 / 8);
}

// Long streams through every code width and many table clears: noise in
// all 256 colours, and in 4 (the smallest code size), at scale 1 and 3.
TEST(GifWriterTest, NoiseInAnyNumberOfColoursDecodes) {
    for (const int colours : {4, 256}) {
        for (const int scale : {1, 3}) {
            SCOPED_TRACE(std::to_string(colours) + " colours, scale " + std::to_string(scale));
            std::vector<std::vector<std::uint8_t>> frames(
                2, std::vector<std::uint8_t>(tv::kFrameBytes));
            std::uint32_t state = 99u + static_cast<std::uint32_t>(colours);
            for (auto& frame : frames) {
                for (std::uint8_t& v : frame) {
                    state = state * 1664525u + 1013904223u;
                    v = static_cast<std::uint8_t>((state >> 16) %
                                                  static_cast<std::uint32_t>(colours));
                }
            }
            const Gif gif = WriteAndDecode(frames, TestPalette(), scale, 1);
            ASSERT_EQ(gif.decoded.frames.size(), 2u);
            EXPECT_EQ(gif.decoded.frames[0].codeSize, colours == 4 ? 2 : 8);
            for (int n = 0; n < 2; ++n) {
                EXPECT_EQ(gif.decoded.frames[n].colours,
                          ColoursOf(frames[n], TestPalette(), scale));
            }
        }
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

// The kept steps of each seven are the documented ones, 0, 2, 3, 4 and 6
// (host/output/gif_writer.h, README): another pattern on the same clock
// would pass the test above but change every GIF.
TEST(GifWriterTest, KeepsStepsZeroTwoThreeFourAndSixOfEachSeven) {
    const std::vector<std::int64_t> kept = {0, 2, 3, 4, 6, 7, 9, 10, 11, 13, 14, 16, 17, 18, 20};
    std::vector<std::int64_t> got;
    for (std::int64_t step = 0; step <= 20; ++step) {
        if (GifKeepsStep(step)) {
            got.push_back(step);
        }
    }
    EXPECT_EQ(got, kept);
    EXPECT_TRUE(GifKeepsStep(7000000006));
    EXPECT_FALSE(GifKeepsStep(7000000005));
}

// Every scale flyover offers, each with its own code path: the enlarged row
// against the picture enlarged by the test's own arithmetic.
TEST(FrameImageTest, ScaledRowsRepeatEveryPixel) {
    const std::vector<std::uint8_t> frame = TestFrame(3);
    for (int scale = 1; scale <= 8; ++scale) {
        SCOPED_TRACE(scale);
        const std::vector<std::uint8_t> picture = hosttest::PictureOf(frame.data(), scale);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(320 * scale) + 1, 0xEE);
        for (const int y : {0, 1, 117, 199}) {
            ScaledImageRow(frame.data(), y, scale, row.data());
            const auto begin =
                picture.begin() + static_cast<std::ptrdiff_t>(y) * scale * 320 * scale;
            EXPECT_TRUE(std::equal(begin, begin + 320 * scale, row.begin())) << y;
            EXPECT_EQ(row.back(), 0xEE);  // nothing written past the row
        }
    }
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

// Where each frame row's block starts, which the GIF coder asks for a
// changed rectangle: the first output row that shows it, so that every
// output row lies in the block of the row it shows.
TEST(PictureScaleTest, RowStartsBoundEachFrameRowsBlock) {
    EXPECT_EQ((PictureScale{1, PictureShape::kWindow}.RowStart(3)), 4);  // row 2 shows twice
    for (const int factor : {1, 2, 3, 5, 8}) {
        for (const PictureShape shape : {PictureShape::kWindow, PictureShape::kExact}) {
            const PictureScale scale{factor, shape};
            SCOPED_TRACE(testing::Message()
                         << factor << (shape == PictureShape::kExact ? " exact" : " 4:3"));
            EXPECT_EQ(scale.RowStart(0), 0);
            EXPECT_EQ(scale.RowStart(200), scale.height());
            for (int y = 0; y < scale.height(); ++y) {
                const int row = scale.SourceRow(y);
                ASSERT_LE(scale.RowStart(row), y) << y;
                ASSERT_LT(y, scale.RowStart(row + 1)) << y;
            }
        }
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
            LimitedSink sink{budget};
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

// Expected texts from tests/host/state_float_cases.py: float.hex of the value,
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
    LimitedSink full{10};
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

// A file's sink reads back what it holds, bytes still in the buffer
// included, and writing goes on where it was; a stream cannot read back.
TEST_F(AtomicFileTest, SinkReadsBackWithoutMovingTheWritePosition) {
    const std::string path = folder / "out.bin";
    AtomicFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, error)) << error;
    const ByteSink sink = file.Sink();
    ASSERT_TRUE(sink.Readable());
    ASSERT_TRUE(sink.Write("abcdef", 6));
    char got[8] = {};
    EXPECT_EQ(sink.Read(2, got, 3), 3);
    EXPECT_EQ(std::string(got, 3), "cde");
    EXPECT_EQ(sink.Read(4, got, 8), 2);
    EXPECT_EQ(sink.Read(6, got, 8), 0);
    ASSERT_TRUE(sink.Write("gh", 2));
    ASSERT_TRUE(sink.Seek(1));
    ASSERT_TRUE(sink.Write("B", 1));
    EXPECT_EQ(sink.Read(0, got, 8), 8);
    EXPECT_EQ(std::string(got, 8), "aBcdefgh");
    ASSERT_TRUE(sink.Write("C", 1));
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_EQ(hosttest::ReadFile(path), "aBCdefgh");

    AtomicFile stream;
    ASSERT_TRUE(stream.Open("/dev/null", error)) << error;
    EXPECT_FALSE(stream.Sink().Readable());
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
        {folder.path(), "'" + folder.path() + "' is a folder, not a file"},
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

std::string LinkTarget(const std::string& path) {
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

bool WriteAtomically(const std::string& path, const std::string& bytes, std::string& error) {
    return WriteFileAtomically(
        path, error, [&](ByteSink sink) { return sink.Write(bytes.data(), bytes.size()); });
}

// A link is written through: its final target gets the bytes, replaced in its
// own folder, and every link on the way stays as it was.
TEST_F(AtomicFileTest, SymbolicLinksAreWrittenThroughToTheirTarget) {
    ASSERT_EQ(mkdir((folder / "elsewhere").c_str(), 0755), 0);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it points to
        std::string written;                                     // the link written to
        std::string target;                                      // the file that gets the bytes
        bool targetExists;
    };
    const Case cases[] = {
        {"to a file", {{"link.gif", "target.gif"}}, "link.gif", "target.gif", true},
        {"to a file not there yet", {{"link.gif", "target.gif"}}, "link.gif", "target.gif", false},
        {"through two links",
         {{"first", "second"}, {"second", "target.gif"}},
         "first",
         "target.gif",
         true},
        {"to another folder, relative to the link",
         {{"link.gif", "elsewhere/target.gif"}},
         "link.gif",
         "elsewhere/target.gif",
         true},
        {"to another folder, absolute",
         {{"link.gif", folder / "elsewhere/target.gif"}},
         "link.gif",
         "elsewhere/target.gif",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.targetExists) {
            hosttest::WriteFile(folder / c.target, "old");
        }
        for (const auto& [name, to] : c.links) {
            ASSERT_EQ(symlink(to.c_str(), (folder / name).c_str()), 0);
        }
        const std::vector<std::string> before = hosttest::ListFolder(folder.path());
        const std::vector<std::string> beforeElsewhere = hosttest::ListFolder(folder / "elsewhere");
        std::string error;
        ASSERT_TRUE(WriteAtomically(folder / c.written, "new", error)) << error;
        EXPECT_EQ(hosttest::ReadFile(folder / c.target), "new");
        for (const auto& [name, to] : c.links) {
            EXPECT_EQ(LinkTarget(folder / name), to) << name;
        }
        std::vector<std::string> expected = before;
        std::vector<std::string> expectedElsewhere = beforeElsewhere;
        if (!c.targetExists) {
            expected.push_back(c.target);
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(hosttest::ListFolder(folder.path()), expected);
        EXPECT_EQ(hosttest::ListFolder(folder / "elsewhere"), expectedElsewhere);
        for (const auto& [name, to] : c.links) {
            unlink((folder / name).c_str());
        }
        unlink((folder / c.target).c_str());
    }
}

// The process's own descriptors by name are streams: written where the
// descriptor leads, from where it stands, and never replaced.
TEST_F(AtomicFileTest, DescriptorNamesAreWrittenThroughTheDescriptor) {
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        SCOPED_TRACE(prefix);
        const std::string path = folder / "shared";
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "head ", 5), 5);
        std::string error;
        EXPECT_TRUE(WriteAtomically(prefix + std::to_string(fd), "body", error)) << error;
        ASSERT_EQ(write(fd, " tail", 5), 5);
        close(fd);
        EXPECT_EQ(hosttest::ReadFile(path), "head body tail");
        EXPECT_EQ(hosttest::ListFolder(folder.path()), std::vector<std::string>{"shared"});
    }
}

// The replacement has the old file's permissions and, where the process may
// give files away, its owner and group.
TEST_F(AtomicFileTest, ReplacementKeepsModeAndOwner) {
    const bool mayGiveAway = geteuid() == 0;
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}, mode_t{0444}}) {
        SCOPED_TRACE(mode);
        const std::string path = folder / "kept";
        hosttest::WriteFile(path, "old");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        if (mayGiveAway) {
            ASSERT_EQ(chown(path.c_str(), 4321, 8765), 0);
        }
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        std::string error;
        ASSERT_TRUE(WriteAtomically(path, "new", error)) << error;
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(hosttest::ReadFile(path), "new");
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten in place";
        unlink(path.c_str());
    }
}

// The temporary's name is short and its own: any name the file system takes
// works, up to its longest.
TEST_F(AtomicFileTest, NamesUpToTheLongestWork) {
    const long longest = pathconf(folder.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 20);
    for (const long length : {longest - 13, longest - 1, longest}) {
        SCOPED_TRACE(length);
        const std::string name(static_cast<std::size_t>(length), 'n');
        std::string error;
        ASSERT_TRUE(WriteAtomically(folder / name, "first", error)) << error;
        ASSERT_TRUE(WriteAtomically(folder / name, "second", error)) << error;
        EXPECT_EQ(hosttest::ReadFile(folder / name), "second");
        EXPECT_EQ(hosttest::ListFolder(folder.path()), std::vector<std::string>{name});
        unlink((folder / name).c_str());
    }
}

// Renames count from 0; the one at `failAt` fails, the others are the
// system's.
int renameCalls = 0;
int failAt = -1;
bool RenameFailingOnce(const std::string& from, const std::string& to) {
    if (renameCalls++ == failAt) {
        errno = EIO;
        return false;
    }
    return RenameOver(from, to);
}

// A set of files is committed whole or not at all: whichever rename fails,
// the renames already done are undone, every old file is back with its bytes
// and mode, the new one is gone, and no temporary stays.
TEST_F(AtomicFileTest, CommitTogetherUndoesEveryRenameWhenOneFails) {
    const std::vector<std::string> names = {"a.gif", "b.png", "c.raw", "d.state"};
    const auto prepare = [&] {
        for (std::size_t i = 0; i + 1 < names.size(); ++i) {
            hosttest::WriteFile(folder / names[i], "old " + names[i]);
            chmod((folder / names[i]).c_str(), i == 0 ? 0600 : 0644);
        }
        unlink((folder / names.back()).c_str());
    };
    const auto commit = [&](std::string& error) {
        std::vector<std::unique_ptr<AtomicFile>> files;
        std::vector<AtomicFile*> set;
        for (const std::string& name : names) {
            files.push_back(std::make_unique<AtomicFile>());
            EXPECT_TRUE(files.back()->Open(folder / name, error)) << error;
            EXPECT_TRUE(files.back()->Sink().Write("new", 3));
            set.push_back(files.back().get());
        }
        return CommitTogether(set, error, {.rename = RenameFailingOnce});
    };

    // How many renames a commit that succeeds makes.
    prepare();
    renameCalls = 0;
    failAt = -1;
    std::string error;
    ASSERT_TRUE(commit(error)) << error;
    const int renames = renameCalls;
    ASSERT_GE(renames, static_cast<int>(names.size()));
    for (const std::string& name : names) {
        EXPECT_EQ(hosttest::ReadFile(folder / name), "new");
    }

    for (failAt = 0; failAt < renames; ++failAt) {
        SCOPED_TRACE("rename " + std::to_string(failAt) + " fails");
        prepare();
        renameCalls = 0;
        error.clear();
        EXPECT_FALSE(commit(error));
        EXPECT_NE(error.find("Input/output error"), std::string::npos) << error;
        for (std::size_t i = 0; i + 1 < names.size(); ++i) {
            EXPECT_EQ(hosttest::ReadFile(folder / names[i]), "old " + names[i]);
            struct stat info {};
            ASSERT_EQ(stat((folder / names[i]).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, i == 0 ? 0600u : 0644u);
        }
        EXPECT_EQ(hosttest::ListFolder(folder.path()),
                  std::vector<std::string>(names.begin(), names.end() - 1));
    }
}

// What a commit asks of the disk, in order: "data NAME" when a temporary's
// bytes are flushed (NAME, the target it is for), "rename NAME" when one is
// renamed over its target, "folder" when a folder's renames are flushed.
// Each call is the system's own as well.
std::vector<std::string> diskCalls;
std::vector<std::pair<ino_t, std::string>> temporaryOf;  // inode, target name
bool folderFlushFails = false;

std::string TargetOf(std::FILE* file) {
    struct stat info {};
    fstat(fileno(file), &info);
    for (const auto& [inode, name] : temporaryOf) {
        if (inode == info.st_ino) {
            return name;
        }
    }
    return "?";
}

bool RecordingFlushToDisk(std::FILE* file) {
    diskCalls.push_back("data " + TargetOf(file));
    return FlushToDisk(file);
}

bool RecordingRename(const std::string& from, const std::string& to) {
    if (from.find("/.flyover-") != std::string::npos &&
        to.find("/.flyover-") == std::string::npos) {
        diskCalls.push_back("rename " + to.substr(to.rfind('/') + 1));
    }
    return RenameOver(from, to);
}

bool RecordingFlushFolder(int folder) {
    diskCalls.push_back("folder");
    if (folderFlushFails) {
        errno = EIO;
        return false;
    }
    return FlushFolder(folder);
}

// The one temporary in `folder`'s listing that is not in `before`.
std::string NewTemporary(const std::string& folder, const std::vector<std::string>& before) {
    for (const std::string& name : hosttest::ListFolder(folder)) {
        if (name.rfind(".flyover-", 0) == 0 &&
            std::find(before.begin(), before.end(), name) == before.end()) {
            return folder + "/" + name;
        }
    }
    return {};
}

class AtomicCommitTest : public AtomicFileTest {
  protected:
    // Opens every name (with "new NAME" as its bytes) and commits them as one
    // set through the recording stand-ins.
    bool CommitAll(const std::vector<std::string>& names, std::string& error) {
        std::vector<std::unique_ptr<AtomicFile>> files;
        std::vector<AtomicFile*> set;
        diskCalls.clear();
        temporaryOf.clear();
        for (const std::string& name : names) {
            const std::vector<std::string> before = hosttest::ListFolder(folder.path());
            files.push_back(std::make_unique<AtomicFile>());
            EXPECT_TRUE(files.back()->Open(folder / name, error)) << error;
            struct stat info {};
            EXPECT_EQ(stat(NewTemporary(folder.path(), before).c_str(), &info), 0);
            temporaryOf.emplace_back(info.st_ino, name);
            const std::string bytes = "new " + name;
            EXPECT_TRUE(files.back()->Sink().Write(bytes.data(), bytes.size()));
            set.push_back(files.back().get());
        }
        return CommitTogether(set, error,
                              {.rename = RecordingRename,
                               .flushToDisk = RecordingFlushToDisk,
                               .flushFolder = RecordingFlushFolder});
    }
};

// Every new file is on the disk before any rename puts one in place, and the
// folder, which the renames changed, after the last: a run reported as saved
// survives a power loss.
TEST_F(AtomicCommitTest, FilesReachTheDiskBeforeTheirRenamesAndTheFolderAfter) {
    hosttest::WriteFile(folder / "old.png", "old");
    std::string error;
    folderFlushFails = false;
    ASSERT_TRUE(CommitAll({"a.gif", "old.png"}, error)) << error;
    const std::vector<std::string> expected = {"data a.gif", "data old.png", "rename a.gif",
                                               "rename old.png", "folder"};
    EXPECT_EQ(diskCalls, expected);
    EXPECT_EQ(hosttest::ReadFile(folder / "old.png"), "new old.png");
}

// A folder that cannot be flushed fails the commit as a rename would: every
// old file is back and the new ones are gone.
TEST_F(AtomicCommitTest, FolderThatCannotBeFlushedUndoesTheCommit) {
    hosttest::WriteFile(folder / "old.png", "old");
    std::string error;
    folderFlushFails = true;
    EXPECT_FALSE(CommitAll({"a.gif", "old.png"}, error));
    folderFlushFails = false;
    EXPECT_NE(error.find("Input/output error"), std::string::npos) << error;
    EXPECT_EQ(hosttest::ReadFile(folder / "old.png"), "old");
    EXPECT_EQ(hosttest::ListFolder(folder.path()), std::vector<std::string>{"old.png"});
}

// New files that a failed commit had already put in place go again, wherever
// they stand in the set: first, between old files, or last.
TEST_F(AtomicFileTest, FailedCommitRemovesTheNewFilesAlreadyInPlace) {
    const std::vector<std::vector<std::string>> sets = {
        {"a.new", "b.old"}, {"a.old", "b.new", "c.old"}, {"a.new", "b.new", "c.old", "d.new"}};
    for (const auto& names : sets) {
        for (failAt = 0; failAt < static_cast<int>(names.size()); ++failAt) {
            SCOPED_TRACE(names.front() + ", ... " + std::to_string(names.size()) +
                         " files; rename " + std::to_string(failAt) + " fails");
            const hosttest::ScratchFolder here;
            std::vector<std::string> olds;
            for (const std::string& name : names) {
                if (name.find(".old") != std::string::npos) {
                    hosttest::WriteFile(here / name, "old");
                    olds.push_back(name);
                }
            }
            std::vector<std::unique_ptr<AtomicFile>> files;
            std::vector<AtomicFile*> set;
            std::string error;
            for (const std::string& name : names) {
                files.push_back(std::make_unique<AtomicFile>());
                ASSERT_TRUE(files.back()->Open(here / name, error)) << error;
                ASSERT_TRUE(files.back()->Sink().Write("new", 3));
                set.push_back(files.back().get());
            }
            renameCalls = 0;
            EXPECT_FALSE(CommitTogether(set, error, {.rename = RenameFailingOnce}));
            EXPECT_EQ(hosttest::ListFolder(here.path()), olds);
            for (const std::string& name : olds) {
                EXPECT_EQ(hosttest::ReadFile(here / name), "old") << name;
            }
        }
    }
    failAt = -1;
}

// The replacement of a private file is private from the moment it exists,
// whatever the umask would give a new file: the bytes written to it are never
// readable by more users than the old file's were.
TEST_F(AtomicFileTest, ReplacementIsAsPrivateAsTheOldFileWhileItIsWritten) {
    const mode_t savedMask = umask(0);
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0400}}) {
        SCOPED_TRACE(mode);
        const std::string path = folder / "secret";
        hosttest::WriteFile(path, "old");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        AtomicFile file;
        std::string error;
        ASSERT_TRUE(file.Open(path, error)) << error;
        ASSERT_TRUE(file.Sink().Write("new", 3));
        struct stat info {};
        ASSERT_EQ(stat(NewTemporary(folder.path(), {}).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, mode);
        file.Abandon();
        unlink(path.c_str());
    }
    umask(savedMask);
}

}  // namespace
}  // namespace flyover
