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
        // x = y = -1: cell (255, 255) with fraction bytes 255 in both directions.
        {-1, -1,
         ((0 - 120) * 255 + 120 * 256 - ((80 - 40) * 255 + 40 * 256)) * 255 +
             ((80 - 40) * 255 + 40 * 256) * 256},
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
    std::vector<std::uint32_t> corners = std::vector<std::uint32_t>(kCornerMapEntries);

    std::uint8_t* Frame() { return bytes.data() + kGuard; }
    RenderTarget Target() {
        BuildCornerMap(height.data(), shadeMap.data(), corners.data());
        return {Frame(),       Frame() + 63999,
                top.data(),    shade.data(),
                height.data(), shadeMap.data(),
                paletteBase,   canvasPath == DrawPath::kScalar ? nullptr : corners.data(),
                canvasPath};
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

TEST_P(DepthLineTest, FreshColumnPaintsFlatSpan) {
    Canvas c;
    c.Flat(50, 100);  // level 150, shade 100 << 16
    DrawDepthLine(c.Target(), 0, 0, 0, 0, 0, kUnitScale);
    for (int i = 0; i < 320; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.Level(i, 199), Canvas::kUntouched);
        for (int level = 198; level >= 150; --level) {
            ASSERT_EQ(c.Level(i, level), 25 + 64) << level;
        }
        EXPECT_EQ(c.Level(i, 149), Canvas::kUntouched);
        EXPECT_EQ(c.top[i], 150);
        EXPECT_EQ(c.shade[i], 100 << 16);
    }
    EXPECT_TRUE(GuardsIntact(c));
}

// Each painted pixel at level L carries c + (u - 1 - L) * step.
void ExpectGradient(Canvas& c, int column, int u, std::int32_t c0, std::int32_t shd, int a) {
    const std::int32_t step = (shd - c0) / (u - a);
    const int highest = u > 199 ? 198 : u - 1;
    const int lowest = a < 0 ? 0 : a;
    for (int level = highest; level >= lowest; --level) {
        ASSERT_EQ(c.Level(column, level), c.Colour(c0 + (u - 1 - level) * step))
            << "level " << level;
    }
    EXPECT_EQ(c.top[static_cast<std::size_t>(column)], lowest);
    EXPECT_EQ(c.shade[static_cast<std::size_t>(column)], shd);
}

TEST_P(DepthLineTest, SpansRunFromPreviousShadeToThisOne) {
    struct Case {
        const char* name;
        int u;            // columnTop before
        std::int32_t c0;  // columnShade before
        int h, eye;       // sample height and eye level: level = h - eye + 100
        int s;            // sample shade byte
    };
    const Case cases[] = {
        {"held shade, fresh column, level 100", 200, (40 << 16) + 12345, 0, 0, 200},
        {"gradient from 120 to 100", 120, (10 << 16) + 999, 0, 0, 250},
        {"falling gradient", 180, (250 << 16), 30, 0, 3},
        {"below level 0: unclamped step", 200, (60 << 16) + 7, 0, 120, 180},
        {"from level 1 to below 0", 1, 5 << 16, 0, 150, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c;
        c.Flat(k.h, k.s);
        std::fill(c.top.begin(), c.top.end(), k.u);
        std::fill(c.shade.begin(), c.shade.end(), k.c0);
        DrawDepthLine(c.Target(), 0, 0, 0, 0, k.eye, kUnitScale);
        ExpectGradient(c, 0, k.u, k.c0, k.s << 16, k.h - k.eye + 100);
        ExpectGradient(c, 319, k.u, k.c0, k.s << 16, k.h - k.eye + 100);
        EXPECT_EQ(c.Level(7, 199), Canvas::kUntouched);
        if (k.u <= 199) {
            EXPECT_EQ(c.Level(7, k.u), Canvas::kUntouched);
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
        EXPECT_EQ(c.top[0], k.topAfter);
        EXPECT_EQ(c.shade[0], 33 << 16);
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

TEST_P(DepthLineTest, SamplesStepEvenlyFromFirstEndPoint) {
    struct Case {
        const char* name;
        MapPosition x0, x1;
    };
    const Case cases[] = {
        {"short line: step 0", 5 << 16, (5 << 16) + 319},
        {"short line backwards: step 0", 5 << 16, (5 << 16) - 319},
        {"across the 2^31 boundary", 0x7FFF0000, static_cast<MapPosition>(0x80010000u)},
        {"across the map edge", (250 << 16), (260 << 16)},
        {"backwards", 40 << 16, 8 << 16},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c = StripedCanvas();
        // The wrapped difference, as a signed value, divided toward zero.
        const auto diff = static_cast<std::int32_t>(static_cast<std::uint32_t>(k.x1) -
                                                    static_cast<std::uint32_t>(k.x0));
        const std::int32_t perColumn = diff / 320;
        DrawDepthLine(c.Target(), k.x0, 3 << 16, k.x1, 3 << 16, 0, kUnitScale);
        for (int i = 0; i < 320; ++i) {
            const std::uint32_t ux =
                static_cast<std::uint32_t>(k.x0) +
                static_cast<std::uint32_t>(perColumn) * static_cast<std::uint32_t>(i);
            const std::int32_t fx = static_cast<std::int32_t>((ux >> 8) & 255);
            const std::int32_t cx = static_cast<std::int32_t>((ux >> 16) & 255);
            const std::int32_t next = (cx + 1) & 255;
            const std::int32_t shd = ((next - cx) * fx + cx * 256) * 256;
            ASSERT_EQ(c.Level(i, 150), c.Colour(shd)) << "column " << i;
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

// End points where the rounding rule decides the truncated result: the
// first two are worked examples of the rule, the last two are states where a
// fused multiply-add or a wider intermediate lands on the other integer.
TEST(FramePassTest, EndPointsRoundEachStepToDouble) {
    struct Case {
        const char* name;
        Camera camera;
        int depth;
        DepthLineEnds ends;  // only the fields named in `check` are compared
        const char* check;
    };
    const Case cases[] = {
        {"heading pi, d 1: truncation toward zero", {0, 0, 3.1415927f}, 1, {-46340, 0, 0, 0}, "x0"},
        {"low 32 bits kept", {2147483647, 0, 0.0f}, 98, {-2142942236, 0, -2142942236, 0}, "x0 x1"},
        {"no fused product in y0", {0, -1318058, 3.5728786f}, 58, {0, -1, 0, 0}, "y0"},
        {"no wider sum in x1", {-27000000, 0, 2.3561945f}, 98, {0, 0, -33422528, 0}, "x1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const DepthLineEnds e = DepthLineEndPoints(k.camera, k.depth);
        const std::string check = k.check;
        if (check.find("x0") != std::string::npos) {
            EXPECT_EQ(e.x0, k.ends.x0);
        }
        if (check.find("y0") != std::string::npos) {
            EXPECT_EQ(e.y0, k.ends.y0);
        }
        if (check.find("x1") != std::string::npos) {
            EXPECT_EQ(e.x1, k.ends.x1);
        }
    }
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

const DrawPath kAllPaths[] = {DrawPath::kScalar, DrawPath::kSse2, DrawPath::kAvx2};
INSTANTIATE_TEST_SUITE_P(DrawPaths, DepthLineTest, testing::ValuesIn(kAllPaths), PathName);
INSTANTIATE_TEST_SUITE_P(DrawPaths, FramePassPathTest, testing::ValuesIn(kAllPaths), PathName);

}  // namespace
}  // namespace tv
