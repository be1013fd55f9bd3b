#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/random.h"
#include "render/depth_line.h"
#include "render/draw_path.h"
#include "render/frame_pass.h"
#include "render/gradient_step.h"
#include "terrain/corner_map.h"
#include "terrain/map_sampling.h"
#include "terrain/terrain_synthesis.h"

namespace tv {
namespace {

using Map = std::vector<std::uint8_t>;

std::uint8_t& Cell(Map& m, int x, int y) {
    return m[static_cast<std::size_t>((y & 255) * 256 + (x & 255))];
}

// ---------------------------------------------------------------- sampling

TEST(SamplingTest, BlendsBetweenCells) {
    Map m(65536, 0);
    Cell(m, 0, 0) = 0;
    Cell(m, 1, 0) = 255;
    Cell(m, 5, 9) = 77;
    Cell(m, 255, 3) = 200;
    Cell(m, 0, 3) = 100;
    Cell(m, 255, 255) = 40;
    Cell(m, 0, 255) = 80;
    Cell(m, 255, 0) = 120;
    // Four unequal corners, and four more across both wrapping edges.
    Cell(m, 20, 30) = 10;
    Cell(m, 21, 30) = 200;
    Cell(m, 20, 31) = 50;
    Cell(m, 21, 31) = 90;
    Cell(m, 255, 7) = 30;
    Cell(m, 0, 7) = 250;
    Cell(m, 255, 8) = 180;
    Cell(m, 0, 8) = 5;
    // Expected shades worked by hand from the blend (upper row, lower row,
    // then between them) and checked with sample() of
    // tests/cross/reference/terrainview_ref.py.
    struct Case {
        MapPosition x, y;
        std::int32_t shade;
    };
    const Case cases[] = {
        {5 << 16, 9 << 16, 77 << 16},                    // a whole cell is the cell itself
        {0x00FF8000, 3 << 16, 150 << 16},                // column 255 and column 0, half and half
        {(5 << 16) | 0xFF, (9 << 16) | 0x7F, 77 << 16},  // low 8 bits of each fraction ignored
        {(5 << 16) + 0x12000000, (9 << 16) - (1 << 24), 77 << 16},  // top 8 bits ignored
        {0x0000FF00, 0, 255 * 255 * 256},  // 255/256 of the way from 0 to 255
        // x = y = -1: cell (255, 255) with fraction bytes 255 in both directions;
        // corners 40, 80 (column 0), 120 (row 0), 0: upper 20440, lower 120.
        {-1, -1, 51040},
        // fx 64, fy 192: upper 14720, lower 15360.
        {(20 << 16) | 0x4000, (30 << 16) | 0xC000, 3891200},
        // The weights the other way round, fx 192, fy 64 (low bytes ignored):
        // upper 39040, lower 20480.
        {(20 << 16) | 0xC0FF, (30 << 16) | 0x40AB, 8806400},
        // Across column 255 to 0 with fx 0x21, fy 0xE5: upper 14940, lower 40305.
        {(255 << 16) | 0x2100, (7 << 16) | 0xE500, 9633225},
        // The same cell reached from below zero in x and from row 8 - 0x1B00.
        {-0xDF00, (8 << 16) - 0x1B00, 9633225},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(SampleShade(m.data(), c.x, c.y), c.shade);
        EXPECT_EQ(SampleHeight(m.data(), c.x, c.y), c.shade >> 16);
    }
    // 65025 * 256 / 65536 = 254.0...: the height truncates short of 255.
    EXPECT_EQ(SampleHeight(m.data(), 0x0000FF00, 0), 254);
}

// ---------------------------------------------------------------- gradient steps

// Every magnitude below 2^24 (every shade difference the drawer can meet)
// by every divisor the reciprocal table holds: the quotient is the exact
// whole part. The true quotient is counted up alongside, so the check itself
// divides nothing. Negative numerators are the same magnitudes with the sign
// put back, as truncating division does.
TEST(GradientStepTest, ReciprocalIsExactForEveryNumeratorAndDivisor) {
    for (std::int32_t d = 1; d <= kMaxReciprocalDivisor; ++d) {
        std::uint32_t quotient = 0;
        std::uint32_t remainder = 0;
        std::uint32_t mismatches = 0;
        for (std::uint32_t n = 0; n < kReciprocalNumeratorLimit; ++n) {
            mismatches += ReciprocalQuotient(n, d) != quotient ? 1u : 0u;
            if (++remainder == static_cast<std::uint32_t>(d)) {
                remainder = 0;
                ++quotient;
            }
        }
        ASSERT_EQ(mismatches, 0u) << "divisor " << d;
    }
    const std::int32_t largest = static_cast<std::int32_t>(kReciprocalNumeratorLimit) - 1;
    for (const std::int32_t n : {0, 1, -1, 127, -127, largest, -largest, -5592405}) {
        for (const std::int32_t d : {1, 2, 3, 7, 64, 127, 128}) {
            EXPECT_EQ(StepByReciprocal(n, d), n / d) << n << " / " << d;
        }
    }
}

// Every numerator the drawer divides with every divisor up to 256, then
// larger divisors (a sample far below the screen gives one of thousands)
// on the numerators either side of each multiple, where a rounding up
// would show.
TEST(GradientStepTest, FloatQuotientIsExactForEveryNumerator) {
    for (std::int32_t d = 1; d <= 256; ++d) {
        std::uint32_t quotient = 0;
        std::uint32_t remainder = 0;
        std::uint32_t mismatches = 0;
        for (std::uint32_t n = 0; n < kReciprocalNumeratorLimit; ++n) {
            mismatches += FloatQuotient(n, d) != quotient ? 1u : 0u;
            if (++remainder == static_cast<std::uint32_t>(d)) {
                remainder = 0;
                ++quotient;
            }
        }
        ASSERT_EQ(mismatches, 0u) << "divisor " << d;
    }
    for (std::uint32_t d = 257; d < kReciprocalNumeratorLimit; d += d / 16) {
        const auto divisor = static_cast<std::int32_t>(d);
        for (std::uint32_t q = 1; q * d < kReciprocalNumeratorLimit; ++q) {
            ASSERT_EQ(FloatQuotient(q * d - 1, divisor), q - 1) << q * d - 1 << " / " << d;
            ASSERT_EQ(FloatQuotient(q * d, divisor), q) << q * d << " / " << d;
        }
    }
}

// ---------------------------------------------------------------- draw paths

// The best path for this processor, from its own answer, asked apart from the
// module: every x86 build has the SSE2 and AVX2 lanes, other builds the
// scalar drawer alone.
DrawPath BestPathForThisProcessor() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? DrawPath::kAvx2 : DrawPath::kSse2;
#else
    return DrawPath::kScalar;
#endif
}

TEST(DrawPathTest, FastestIsTheBestThisProcessorRuns) {
    EXPECT_EQ(FastestDrawPath(), BestPathForThisProcessor());
    EXPECT_TRUE(DrawPathSupported(FastestDrawPath()));
}

TEST(DrawPathTest, UnsupportedPathFallsToTheFastestBelowIt) {
    const DrawPath best = BestPathForThisProcessor();
    for (const DrawPath wanted : {DrawPath::kScalar, DrawPath::kSse2, DrawPath::kAvx2}) {
        SCOPED_TRACE(static_cast<int>(wanted));
        const DrawPath got = SupportedDrawPath(wanted);
        EXPECT_EQ(got, wanted <= best ? wanted : best);
        EXPECT_EQ(DrawPathSupported(wanted), got == wanted);
        EXPECT_EQ(DrawPathFunctionsOf(wanted).path, got);
    }
}

// ---------------------------------------------------------------- drawer

// The draw path the canvases of the running test draw on; the drawer and
// frame pass tests run once on each path this processor supports.
DrawPath canvasPath = DrawPath::kScalar;

// A frame buffer between guard bands, the per-column state and two maps
// (with their corner map, for the SIMD paths, derived afresh for each target).
struct Canvas {
    static constexpr std::size_t kGuard = 4096;
    static constexpr std::uint8_t kUntouched = 0x5A;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(64000 + 2 * kGuard, kUntouched);
    std::vector<std::int32_t> top = std::vector<std::int32_t>(320, 200);
    std::vector<std::int32_t> shade = std::vector<std::int32_t>(320, -1);
    Map height = Map(65536, 0);
    Map shadeMap = Map(65536, 0);
    std::int32_t paletteBase = 64;
    std::vector<std::int16_t> corners = std::vector<std::int16_t>(kCornerMapBufferWords);
    // The drawer's column scratch, where a test gives the canvas one.
    std::vector<std::uint8_t> scratch;

    std::uint8_t* Frame() { return bytes.data() + kGuard; }
    RenderTarget Target() {
        BuildCornerMap(height.data(), shadeMap.data(), corners.data());
        return {Frame(),       Frame() + 63999,
                top.data(),    shade.data(),
                height.data(), shadeMap.data(),
                paletteBase,   canvasPath == DrawPath::kScalar ? nullptr : corners.data(),
                canvasPath,    scratch.empty() ? nullptr : scratch.data()};
    }
    std::uint8_t Level(int column, int level) { return Frame()[(199 - level) * 320 + column]; }
    void Flat(int h, int s) {
        std::fill(height.begin(), height.end(), static_cast<std::uint8_t>(h));
        std::fill(shadeMap.begin(), shadeMap.end(), static_cast<std::uint8_t>(s));
    }
    std::uint8_t Colour(std::int32_t c) const {
        return static_cast<std::uint8_t>((c >> 18) + paletteBase);
    }
};

// Nothing before or after the buffer was written; nor buffer row 0, which
// only the frame pass's clear may touch.
bool GuardsIntact(const Canvas& c, bool rowZeroToo = true) {
    for (std::size_t i = 0; i < Canvas::kGuard + (rowZeroToo ? 320 : 0); ++i) {
        if (c.bytes[i] != Canvas::kUntouched) {
            return false;
        }
    }
    for (std::size_t i = c.bytes.size() - Canvas::kGuard; i < c.bytes.size(); ++i) {
        if (c.bytes[i] != Canvas::kUntouched) {
            return false;
        }
    }
    return true;
}

std::string PathName(const testing::TestParamInfo<DrawPath>& info) {
    switch (info.param) {
        case DrawPath::kScalar:
            return "Scalar";
        case DrawPath::kSse2:
            return "Sse2";
        case DrawPath::kAvx2:
            return "Avx2";
    }
    return "Unknown";
}

// Runs its tests on one draw path; a path the processor lacks is skipped.
class OnPath : public testing::TestWithParam<DrawPath> {
  protected:
    void SetUp() override {
        if (!DrawPathSupported(GetParam())) {
            GTEST_SKIP() << "this processor lacks the path";
        }
        canvasPath = GetParam();
    }
    void TearDown() override { canvasPath = DrawPath::kScalar; }
};

class DepthLineTest : public OnPath {};
class FramePassPathTest : public OnPath {};

// With scale 2048 and eye level 0 a sample's level is its height + 100.
constexpr std::int32_t kUnitScale = 2048;

// Each row's span worked by hand: A = h - eye + 100; step = (shd - c) / (u - A)
// toward zero, with c = shd on a fresh column (shade -1); the highest painted
// pixel carries c, or c + step where the column was still at 200. The three
// palette indices (highest, next, lowest painted level) are those of
// tests/cross/reference/terrainview_ref.py's drawer for the same column.
TEST_P(DepthLineTest, SpansRunFromPreviousShadeToThisOne) {
    struct Case {
        const char* name;
        int u;            // columnTop before
        std::int32_t c0;  // columnShade before
        int h, eye;       // sample height and eye level
        int s;            // sample shade byte
        int highest, lowest;
        std::int32_t first, step;  // shade of the highest pixel, change per level down
        std::uint8_t colours[3];   // at highest, highest - 1, lowest
    };
    const Case cases[] = {
        {"fresh column paints a flat span",
         200,
         -1,
         50,
         0,
         100,
         198,
         150,
         100 << 16,
         0,
         {89, 89, 89}},
        {"held shade, fresh column, level 100",
         200,
         (40 << 16) + 12345,
         0,
         0,
         200,
         198,
         100,
         2738519,
         104734,
         {74, 74, 113}},
        {"gradient from 120 to 100",
         120,
         (10 << 16) + 999,
         0,
         0,
         250,
         119,
         100,
         656359,
         786382,
         {66, 69, 123}},
        {"falling gradient",
         180,
         (250 << 16),
         30,
         0,
         3,
         179,
         130,
         250 << 16,
         -323747,
         {126, 125, 65}},
        {"below level 0: unclamped step",
         200,
         (60 << 16) + 7,
         0,
         120,
         180,
         198,
         0,
         3967913,
         35746,
         {79, 79, 106}},
        {"from level 1 to below 0", 1, 5 << 16, 0, 150, 0, 0, 0, 5 << 16, -6425, {65, 65, 65}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c;
        c.Flat(k.h, k.s);
        std::fill(c.top.begin(), c.top.end(), k.u);
        std::fill(c.shade.begin(), c.shade.end(), k.c0);
        DrawDepthLine(c.Target(), 0, 0, 0, 0, k.eye, kUnitScale);
        for (int i = 0; i < 320; ++i) {
            SCOPED_TRACE(i);
            for (int level = k.highest; level >= k.lowest; --level) {
                ASSERT_EQ(c.Level(i, level), c.Colour(k.first + (k.highest - level) * k.step))
                    << "level " << level;
            }
            EXPECT_EQ(c.Level(i, k.highest), k.colours[0]);
            if (k.highest > k.lowest) {
                EXPECT_EQ(c.Level(i, k.highest - 1), k.colours[1]);
            }
            EXPECT_EQ(c.Level(i, k.lowest), k.colours[2]);
            EXPECT_EQ(c.Level(i, 199), Canvas::kUntouched);
            if (k.u <= 199) {
                EXPECT_EQ(c.Level(i, k.u), Canvas::kUntouched);
            }
            if (k.lowest > 0) {
                EXPECT_EQ(c.Level(i, k.lowest - 1), Canvas::kUntouched);
            }
            EXPECT_EQ(c.top[static_cast<std::size_t>(i)], k.lowest);
            EXPECT_EQ(c.shade[static_cast<std::size_t>(i)], k.s << 16);
        }
        EXPECT_TRUE(GuardsIntact(c));
    }
}

TEST_P(DepthLineTest, HiddenSamplesPaintNothingButKeepShade) {
    struct Case {
        const char* name;
        int u;
        int level;
        int topAfter;
    };
    const Case cases[] = {
        {"fresh column, level 199", 200, 199, 199}, {"fresh column, level 200", 200, 200, 200},
        {"fresh column, far above", 200, 300, 200}, {"at the level reached", 150, 150, 150},
        {"above the level reached", 150, 160, 150},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c;
        c.Flat(k.level - 100, 33);
        std::fill(c.top.begin(), c.top.end(), k.u);
        DrawDepthLine(c.Target(), 0, 0, 0, 0, 0, kUnitScale);
        for (std::size_t i = Canvas::kGuard; i < Canvas::kGuard + 64000; ++i) {
            ASSERT_EQ(c.bytes[i], Canvas::kUntouched);
        }
        // Every column, whether or not the drawer sampled its group.
        for (std::size_t i = 0; i < 320; ++i) {
            ASSERT_EQ(c.top[i], k.topAfter) << "column " << i;
            ASSERT_EQ(c.shade[i], 33 << 16) << "column " << i;
        }
    }
}

// A landscape that changes along x only, so each column's flat colour shows
// where it sampled.
Canvas StripedCanvas() {
    Canvas c;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            Cell(c.height, x, y) = 0;
            Cell(c.shadeMap, x, y) = static_cast<std::uint8_t>(x);
        }
    }
    return c;
}

// The step per column is the wrapped difference over 320, toward zero (worked
// by hand: 0x20000 / 320 = 409, 10 cells = 2048, -32 cells = -6553); the
// shades each column stores are those of tests/cross/reference/terrainview_ref.py
// sampling the striped map at x0 + i * step.
TEST_P(DepthLineTest, SamplesStepEvenlyFromFirstEndPoint) {
    struct Case {
        const char* name;
        MapPosition x0, x1;
        std::int32_t step;
        std::int32_t shades[5];  // at columns 0, 1, 100, 160 and 319
    };
    const int columns[5] = {0, 1, 100, 160, 319};
    const Case cases[] = {
        {"short line: step 0",
         5 << 16,
         (5 << 16) + 319,
         0,
         {327680, 327680, 327680, 327680, 327680}},
        {"short line backwards: step 0",
         5 << 16,
         (5 << 16) - 319,
         0,
         {327680, 327680, 327680, 327680, 327680}},
        {"across the 2^31 boundary",
         0x7FFF0000,
         static_cast<MapPosition>(0x80010000u),
         409,
         {16711680, 16646400, 6332160, 65280, 64768}},
        {"across the map edge",
         (250 << 16),
         (260 << 16),
         2048,
         {16384000, 16386048, 16588800, 16711680, 260096}},
        {"backwards", 40 << 16, 8 << 16, -6553, {2621440, 2614784, 1966080, 1572864, 530944}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c = StripedCanvas();
        DrawDepthLine(c.Target(), k.x0, 3 << 16, k.x1, 3 << 16, 0, kUnitScale);
        for (int n = 0; n < 5; ++n) {
            const auto i = static_cast<std::size_t>(columns[n]);
            EXPECT_EQ(c.shade[i], k.shades[n]) << "column " << i;
            EXPECT_EQ(c.Level(columns[n], 150), c.Colour(k.shades[n])) << "column " << i;
        }
        // Every column in between samples x0 + i * step (wrapping), the
        // sampler being checked on its own above.
        for (int i = 0; i < 320; ++i) {
            const auto x = static_cast<MapPosition>(static_cast<std::uint32_t>(k.x0) +
                                                    static_cast<std::uint32_t>(k.step * i));
            ASSERT_EQ(c.shade[static_cast<std::size_t>(i)],
                      SampleShade(c.shadeMap.data(), x, 3 << 16))
                << "column " << i;
        }
    }
}

TEST_P(DepthLineTest, RandomLinesWriteOnlyRowsOneTo199) {
    Canvas c;
    SeedRandom(5);
    for (auto& b : c.height) {
        b = static_cast<std::uint8_t>(NextRandom());
    }
    for (auto& b : c.shadeMap) {
        b = static_cast<std::uint8_t>(NextRandom());
    }
    for (int line = 0; line < 2000; ++line) {
        if (line % 40 == 0) {
            std::fill(c.top.begin(), c.top.end(), 200);
            std::fill(c.shade.begin(), c.shade.end(), -1);
        }
        const auto r = [] {
            return static_cast<std::uint32_t>(NextRandom()) << 17 ^
                   static_cast<std::uint32_t>(NextRandom()) << 2;
        };
        const std::int32_t eye = NextRandom() % 300 - 30;
        const std::int32_t scale = 25600 / (NextRandom() % 100 + 1);
        DrawDepthLine(c.Target(), static_cast<MapPosition>(r()), static_cast<MapPosition>(r()),
                      static_cast<MapPosition>(r()), static_cast<MapPosition>(r()), eye, scale);
        for (int i = 0; i < 320; ++i) {
            ASSERT_GE(c.top[static_cast<std::size_t>(i)], 0);
            ASSERT_LE(c.top[static_cast<std::size_t>(i)], 200);
        }
    }
    EXPECT_TRUE(GuardsIntact(c));
}

// Lines painted through the column scratch, which starts full of stray
// bytes, and then written out give the frame that painting them straight
// into a cleared frame gives: every span, and 0 wherever no span reached.
TEST_P(DepthLineTest, ColumnScratchFrameIsTheDirectFrame) {
    Canvas direct;
    Canvas columns;
    columns.scratch.assign(kColumnScratchBytes, 0xA5);
    SeedRandom(11);
    for (Canvas* c : {&direct, &columns}) {
        for (std::size_t i = 0; i < 65536; ++i) {
            c->height[i] = static_cast<std::uint8_t>(i * 7 % 251 + (i >> 9));
            c->shadeMap[i] = static_cast<std::uint8_t>(i * 13 % 256);
        }
    }
    for (int frame = 0; frame < 12; ++frame) {
        SCOPED_TRACE(frame);
        std::fill_n(direct.Frame(), 64000, 0);
        std::fill_n(columns.Frame(), 64000, 0x5A);
        for (Canvas* c : {&direct, &columns}) {
            std::fill(c->top.begin(), c->top.end(), 200);
            std::fill(c->shade.begin(), c->shade.end(), -1);
        }
        const std::int32_t eye = NextRandom() % 300 - 60;
        const auto x = static_cast<MapPosition>(static_cast<std::uint32_t>(NextRandom()) << 12);
        const auto y = static_cast<MapPosition>(static_cast<std::uint32_t>(NextRandom()) << 12);
        const float heading = static_cast<float>(NextRandom()) / 1000.0f;
        for (int d = 0; d < kFarthestDepth; d = NextDepth(d)) {
            const DepthLineEnds ends = DepthLineEndPoints({x, y, heading}, d);
            for (Canvas* c : {&direct, &columns}) {
                DrawDepthLine(c->Target(), ends.x0, ends.y0, ends.x1, ends.y1, eye, DepthScale(d));
            }
        }
        FinishColumnFrame(columns.Target());
        ASSERT_EQ(direct.top, columns.top);
        ASSERT_EQ(direct.shade, columns.shade);
        ASSERT_TRUE(std::equal(direct.Frame(), direct.Frame() + 64000, columns.Frame()));
        ASSERT_TRUE(GuardsIntact(columns, false));
    }
}

// ---------------------------------------------------------------- frame pass

TEST(FramePassTest, WalksEightyTwoDepthsWithTheirScales) {
    std::vector<int> depths;
    for (int d = 0; d < kFarthestDepth; d = NextDepth(d)) {
        depths.push_back(d);
    }
    ASSERT_EQ(depths.size(), 82u);
    for (int d = 0; d < 64; ++d) {
        EXPECT_EQ(depths[static_cast<std::size_t>(d)], d);
    }
    for (int k = 0; k < 18; ++k) {
        EXPECT_EQ(depths[static_cast<std::size_t>(64 + k)], 64 + 2 * k);
    }
    const int table[][2] = {{0, 25600}, {1, 12800}, {2, 8533}, {3, 6400},
                            {63, 400},  {64, 393},  {66, 382}, {98, 258}};
    for (const auto& t : table) {
        EXPECT_EQ(DepthScale(t[0]), t[1]) << t[0];
    }
}

// The rounding of end points is checked case by case in
// double_precision_test.cpp; here, the lines' extent.
TEST(FramePassTest, EndPointsSpanTheFieldOfView) {
    // At heading 0 the farthest line spans about 69.3 cells either side.
    const DepthLineEnds far = DepthLineEndPoints({0, 0, 0.0f}, 98);
    EXPECT_NEAR(far.x0 / 65536.0, 69.3, 0.05);
    EXPECT_NEAR(far.y0 / 65536.0, -69.3, 0.05);
    EXPECT_NEAR(far.x1 / 65536.0, 69.3, 0.05);
    EXPECT_NEAR(far.y1 / 65536.0, 69.3, 0.05);
    const DepthLineEnds none = DepthLineEndPoints({123456, -98765, 2.0f}, 0);
    EXPECT_EQ(none.x0, 123456);
    EXPECT_EQ(none.y1, -98765);
}

// On level ground every depth projects to a level fixed by the rule, and
// every column paints the same flat span: worked out here from the rule.
TEST_P(FramePassPathTest, FlatGroundFrameFollowsProjection) {
    Canvas c;
    c.Flat(90, 200);
    const std::int32_t eye = 90 - 30;
    int lowest = 200;
    for (int d = 0; d < 100; d = d + d / 64 + 1) {
        const int level = ((90 - eye) * (25600 / (d + 1)) >> 11) + 100;
        lowest = std::min(lowest, level);
    }
    ASSERT_EQ(lowest, 103);  // (30 * 258) >> 11 = 3
    SeedRandom(0);
    RenderFrame(c.Target(), {0x123456, -0x654321, 0.7f});
    for (int i = 0; i < 320; ++i) {
        for (int level = 0; level < 200; ++level) {
            const std::uint8_t want = (level >= lowest && level <= 198) ? 200 / 4 + 64 : 0;
            ASSERT_EQ(c.Level(i, level), want) << "column " << i << " level " << level;
        }
    }
    // The one random draw after seeding with 0 is 38; it lands at the
    // fraction bytes of the position: x 0x34, y of -0x654321 -> 0xBC.
    EXPECT_EQ(Cell(c.shadeMap, 0x34, 0xBC), 38);
    EXPECT_EQ(std::count(c.shadeMap.begin(), c.shadeMap.end(), 200), 65535);
}

// A marked block on the +y side of the camera shows on the right half of the
// picture (columns beyond 160): no mirror. Lower heights project to lower
// levels, so the block stands out above the level ground behind it.
TEST_P(FramePassPathTest, BlockToTheRightShowsOnTheRight) {
    Canvas c;
    c.Flat(100, 128);
    for (int x = 8; x < 40; ++x) {
        for (int y = 6; y < 10; ++y) {
            Cell(c.height, x, y) = 40;
            Cell(c.shadeMap, x, y) = 255;
        }
    }
    RenderFrame(c.Target(), {0, 0, 0.0f});
    int left = 0;
    int right = 0;
    for (int i = 0; i < 320; ++i) {
        for (int level = 0; level < 200; ++level) {
            if (c.Level(i, level) == 255 / 4 + 64) {
                (i < 160 ? left : right) += 1;
            }
        }
    }
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 20);
}

struct World {
    Canvas canvas;
    Camera camera{0, 0, 0.0f};
    World(std::uint32_t seed) {
        SeedRandom(seed);
        BuildTerrain(canvas.height.data(), canvas.shadeMap.data());
    }
};

TEST_P(FramePassPathTest, FrameStaysInBandAndDisturbsOneCell) {
    const Camera cameras[] = {{0, 0, 0.0f},
                              {0x7FFFFF00, -5, 2.5f},
                              {-123456789, 987654321, -40.0f},
                              {0x00ABCD00, 0x00EF1200, 1e6f}};
    for (const Camera& cam : cameras) {
        SCOPED_TRACE(cam.heading);
        World w(31337);
        Map before = w.canvas.shadeMap;
        SeedRandom(4);
        const std::int32_t draw = NextRandom();
        const std::int32_t following = NextRandom();
        SeedRandom(4);
        const Camera copy = cam;
        RenderFrame(w.canvas.Target(), cam);
        EXPECT_EQ(copy.posX, cam.posX);
        EXPECT_EQ(NextRandom(), following);  // exactly one draw
        const int disturbed = FractionOf(cam.posY) * 256 + FractionOf(cam.posX);
        EXPECT_EQ(w.canvas.shadeMap[static_cast<std::size_t>(disturbed)], draw % 256);
        std::uint8_t* f = w.canvas.Frame();
        for (int i = 0; i < 320; ++i) {
            ASSERT_EQ(f[i], 0);  // buffer row 0
        }
        for (int i = 0; i < 64000; ++i) {
            ASSERT_TRUE(f[i] == 0 || (f[i] >= 64 && f[i] < 128)) << i;
        }
        before[static_cast<std::size_t>(disturbed)] = static_cast<std::uint8_t>(draw % 256);
        EXPECT_EQ(before, w.canvas.shadeMap);  // no other cell changed
        EXPECT_TRUE(GuardsIntact(w.canvas, false));
    }
}

// With a column scratch (which holds stray bytes from before) the frame pass
// gives the frame it gives without one.
TEST_P(FramePassPathTest, ColumnScratchLeavesTheFrameAsItWas) {
    const Camera cameras[] = {{0, 0, 0.0f}, {0x00ABCD00, 0x00EF1200, 2.0f}, {-77, 9999, -1.3f}};
    for (const Camera& cam : cameras) {
        SCOPED_TRACE(cam.heading);
        World direct(27);
        World columns(27);
        columns.canvas.scratch.assign(kColumnScratchBytes, 0xC3);
        for (World* w : {&direct, &columns}) {
            SeedRandom(8);
            RenderFrame(w->canvas.Target(), cam);
        }
        EXPECT_EQ(direct.canvas.bytes, columns.canvas.bytes);
        EXPECT_EQ(direct.canvas.top, columns.canvas.top);
        EXPECT_EQ(direct.canvas.shade, columns.canvas.shade);
    }
}

const DrawPath kAllPaths[] = {DrawPath::kScalar, DrawPath::kSse2, DrawPath::kAvx2};
INSTANTIATE_TEST_SUITE_P(DrawPaths, DepthLineTest, testing::ValuesIn(kAllPaths), PathName);
INSTANTIATE_TEST_SUITE_P(DrawPaths, FramePassPathTest, testing::ValuesIn(kAllPaths), PathName);

}  // namespace
}  // namespace tv
