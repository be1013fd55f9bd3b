// The frozen plain renderer in bench/baseline/ against the module: the same
// maps, frames, shade-map disturbances and flight states from the same random
// state and the same inputs. The benchmarks compare the two, so the
// comparison is honest only while this holds. The module is forced onto each
// of its draw paths in turn; a path this processor lacks is skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench/baseline/plain_renderer.h"
#include "common/random.h"
#include "module/terrain_view.h"
#include "render/draw_path.h"
#include "terrainview/get_class.h"
#include "tests/module/fake_host.h"

namespace tv {
namespace {

// A module view and a plain one with their own buffers, started from the
// same seed.
struct Twins {
    std::unique_ptr<TerrainView> view;
    // The two frames start with different fills, so a pixel that neither renderer writes stays
    // unequal and fails the comparison instead of passing by luck.
    std::vector<std::uint8_t> viewFrame = std::vector<std::uint8_t>(kFrameBytes, 0xEE);
    std::vector<std::uint8_t> plainFrame = std::vector<std::uint8_t>(kFrameBytes, 0x11);
    std::vector<std::int32_t> top = std::vector<std::int32_t>(320);
    std::vector<std::int32_t> shade = std::vector<std::int32_t>(320);
    std::vector<std::uint8_t> height = std::vector<std::uint8_t>(65536);
    std::vector<std::uint8_t> shadeMap = std::vector<std::uint8_t>(65536);
    // Holds raw pointers into plainFrame and the four vectors above, so none of them may be
    // resized while it is in use.
    baseline::PlainView plain{};

    // The module side gets its seed through the clock, so the clock is set before the view is
    // created and started. The plain side then seeds the shared generator afresh, because creating
    // the view may have moved it.
    explicit Twins(std::uint32_t seed, DrawPath path = FastestDrawPath()) {
        test::SetClock(seed);
        view.reset(static_cast<TerrainView*>(GetClass()));
        view->drawPath = path;
        view->Start(viewFrame.data());
        SeedRandom(seed);
        // 63999 is the last pixel of the 320 x 200 frame. The palette base takes one random number
        // and becomes 0, 64, 128 or 192: a draw of 6 gives 6 % 4 = 2, so 128. This draw has to
        // come before BuildTerrain, which is passed no seed and carries on from wherever the
        // generator stands.
        plain = {
            plainFrame.data(), plainFrame.data() + 63999, top.data(), shade.data(), height.data(),
            shadeMap.data(),   (NextRandom() % 4) * 64};
        baseline::BuildTerrain(height.data(), shadeMap.data());
    }

    void Place(MapPosition x, MapPosition y, float heading) {
        view->posX = x;
        view->posY = y;
        view->heading = heading;
    }

    // Both render from the same random state; afterwards the state is the
    // one both leave behind, and each may have moved it only once.
    void RenderBoth(std::uint32_t randomState) {
        // The number drawn after each render acts as a fingerprint of the generator: a renderer
        // that took one draw more or less would almost surely leave a different next number. The
        // second seeding is needed because the first render and its probe have already moved the
        // state.
        SeedRandom(randomState);
        view->Render();
        const std::int32_t afterView = NextRandom();
        SeedRandom(randomState);
        // The plain renderer takes its camera from the view, so both draw from the same place even
        // when a flight's separate plain state has drifted.
        baseline::Render(plain, {view->posX, view->posY, view->heading});
        EXPECT_EQ(NextRandom(), afterView);
    }

    // A differing frame ends only this helper, not the calling test: the map and column checks
    // below are skipped, and the caller goes on with its next camera or frame.
    void ExpectSameFrame() {
        ASSERT_EQ(std::memcmp(viewFrame.data(), plainFrame.data(), kFrameBytes), 0)
            << "first differing byte " << FirstDifference();
        EXPECT_EQ(std::memcmp(view->shadeMap, shadeMap.data(), 65536), 0);
        EXPECT_EQ(std::memcmp(view->heightMap, height.data(), 65536), 0);
        // The column state as the last depth line left it, though no line
        // showed anything in some columns.
        EXPECT_EQ(std::memcmp(view->columnTop, top.data(), sizeof(std::int32_t) * 320), 0);
        EXPECT_EQ(std::memcmp(view->columnShade, shade.data(), sizeof(std::int32_t) * 320), 0);
    }

    // Evaluated only when the frames differ, as part of the failure message. The offset gives the
    // pixel as row i / 320 and column i % 320, so 1000 is row 3, column 40. Equal frames would
    // give the frame size.
    std::size_t FirstDifference() const {
        std::size_t i = 0;
        while (i < viewFrame.size() && viewFrame[i] == plainFrame[i]) {
            ++i;
        }
        return i;
    }

    // The cell of the map with the lowest or highest ground.
    MapPosition ExtremeCell(bool highest, bool wantY) const {
        // Both comparisons are strict, so among equally high cells the one with the smallest index
        // wins.
        int best = 0;
        for (int i = 1; i < 65536; ++i) {
            if (highest ? view->heightMap[i] > view->heightMap[best]
                        : view->heightMap[i] < view->heightMap[best]) {
                best = i;
            }
        }
        // The index is y * 256 + x, and a map position counts 1 << 16 per cell. Index 4660 is thus
        // row 18, column 52, returned as 0x120000 or 0x340000.
        return wantY ? (best / 256) << 16 : (best % 256) << 16;
    }
};

// Besides two ordinary values, these cover the edges of a 32-bit seed: zero, the sign bit alone
// and all bits set.
const std::uint32_t kSeeds[] = {1u, 0u, 0x80000000u, 1234567890u, 0xFFFFFFFFu};

TEST(BaselineTest, BuildsTheModulesMaps) {
    for (const std::uint32_t seed : kSeeds) {
        SCOPED_TRACE(seed);
        Twins t(seed);
        EXPECT_EQ(t.plain.paletteBase, t.view->paletteBase);
        EXPECT_EQ(std::memcmp(t.view->heightMap, t.height.data(), 65536), 0);
        EXPECT_EQ(std::memcmp(t.view->shadeMap, t.shadeMap.data(), 65536), 0);
    }
}

class BaselinePathTest : public testing::TestWithParam<DrawPath> {
  protected:
    // Skipping here keeps the test body from running at all, so no view is ever made to execute
    // instructions the processor does not have.
    void SetUp() override {
        if (!DrawPathSupported(GetParam())) {
            GTEST_SKIP() << "this processor lacks the path";
        }
    }
};

TEST_P(BaselinePathTest, RendersTheModulesFrames) {
    const float inf = std::numeric_limits<float>::infinity();
    for (const std::uint32_t seed : kSeeds) {
        // One pair serves all cameras of a seed, so changes that rendering makes to the shade map
        // carry over from one camera to the next and must stay equal throughout.
        Twins t(seed, GetParam());
        struct Camera {
            const char* name;
            MapPosition x, y;
            float heading;
        };
        // The offsets 0x8000 and 0x4000 move the valley camera half a cell in x and a quarter in
        // y, while the peak camera stands exactly on a cell corner.
        const Camera cameras[] = {
            {"start", 0, 0, 0.0f},
            {"low, in the deepest valley", t.ExtremeCell(false, false) + 0x8000,
             t.ExtremeCell(false, true) + 0x4000, 0.8f},
            {"high, on the highest peak", t.ExtremeCell(true, false), t.ExtremeCell(true, true),
             -2.0f},
            {"looking along -x", 0x00123456, 0x00ABCDEF, 3.1415927f},
            {"quarter turn", 0x00400000, 0x00400000, 1.5707964f},
            {"wrapping past 2^31", 2147483647 - 3000, static_cast<MapPosition>(0x80000100u), 0.3f},
            {"far-wound heading", -123456789, 987654321, 1e6f},
            {"negative heading", 0x7FFFFF00, -5, -40.0f},
            {"infinite heading", 0x00345678, 0x00876543, inf},
        };
        for (const Camera& c : cameras) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << c.name);
            t.Place(c.x, c.y, c.heading);
            t.RenderBoth(seed ^ 0x5555u);
            t.ExpectSameFrame();
        }
    }
}

// Maps edited from outside, then brought back in step with RefreshCornerMap:
// the frame shows the edit on every path.
TEST_P(BaselinePathTest, RendersMapsEditedFromOutside) {
    Twins t(11, GetParam());
    for (int y = 20; y < 60; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Both values wrap into a byte: x = 100, y = 20 gives height 320 & 255 = 64 and shade
            // 100 ^ 20 = 112. Each is stored to both sides in one statement, so the maps cannot
            // drift apart.
            const auto h = static_cast<std::uint8_t>((x * 3 + y) & 255);
            const auto s = static_cast<std::uint8_t>(x ^ y);
            t.view->heightMap[y * 256 + x] = t.height[static_cast<std::size_t>(y * 256 + x)] = h;
            t.view->shadeMap[y * 256 + x] = t.shadeMap[static_cast<std::size_t>(y * 256 + x)] = s;
        }
    }
    // Has to follow the last edit and precede the render. The plain renderer has no matching call,
    // as it is given only the two maps.
    t.view->RefreshCornerMap();
    t.Place(0x00100000, 0x00080000, 1.3f);
    t.RenderBoth(5);
    t.ExpectSameFrame();
}

// Whole flights, keys and host inputs included: every frame and every
// flight state along the way.
TEST_P(BaselinePathTest, FliesTheModulesFlights) {
    struct Input {
        std::int32_t turn, speed;
        const char* keys;
        int steps;
    };
    struct Flight {
        const char* name;
        MapPosition x, y;
        std::vector<Input> inputs;
    };
    const Flight flights[] = {
        {"speed up and turn", 0, 0, {{0, 0, "U", 4}, {0, 0, "R", 6}, {0, 0, "", 20}}},
        {"host inputs, backwards",
         0x00800000,
         0x00100000,
         {{3000, 0, "", 3}, {0, -30000000, "L", 5}, {-2000, 0, "D", 8}, {0, 0, "", 10}}},
        {"across the wrap",
         2147483647 - 200000,
         -100000,
         {{0, 20000000, "", 1}, {0, 0, "RU", 6}, {0, 0, "", 20}}},
        {"spin", 0x00ABCDEF, 0x00123456, {{200000, 5000000, "", 2}, {0, 0, "LR", 16}}},
    };
    for (const std::uint32_t seed : {3u, 2024u}) {
        for (const Flight& f : flights) {
            // A fresh pair for each flight, so none starts on a shade map already disturbed by an
            // earlier one.
            Twins t(seed, GetParam());
            t.Place(f.x, f.y, 0.0f);
            // Copied after Place, so the plain flight starts with the same position and with the
            // speed, turn rate and thrust that Start left. It is never synchronised again, so a
            // deviation shows at the step that causes it.
            baseline::PlainFlight plain{t.view->speed,  t.view->turnRate, t.view->heading,
                                        t.view->thrust, t.view->posX,     t.view->posY};
            int frame = 0;
            for (const Input& in : f.inputs) {
                for (int k = 0; k < in.steps; ++k, ++frame) {
                    SCOPED_TRACE(testing::Message()
                                 << "seed " << seed << ", " << f.name << ", frame " << frame);
                    // Each frame is drawn before its step, with its own random state: frame 5 of
                    // seed 3 uses 8. The state after the last step is compared but not drawn.
                    t.RenderBoth(seed + static_cast<std::uint32_t>(frame));
                    t.ExpectSameFrame();
                    // baseline::Step has no key argument, so both steps must run while the keys
                    // are held. They are released before the assertions, since a failing one
                    // leaves the test at once and would otherwise leave keys down for the next.
                    test::HoldKeys(in.keys);
                    t.view->Step(in.turn, in.speed);
                    plain = baseline::Step(plain, in.turn, in.speed);
                    test::HoldKeys("");
                    ASSERT_EQ(t.view->posX, plain.posX);
                    ASSERT_EQ(t.view->posY, plain.posY);
                    // Floats are compared exactly, without a tolerance, and a NaN would fail even
                    // against another NaN.
                    ASSERT_EQ(t.view->heading, plain.heading);
                    ASSERT_EQ(t.view->speed, plain.speed);
                    ASSERT_EQ(t.view->turnRate, plain.turnRate);
                }
            }
        }
    }
}

// The module's own depth-line drawer, on random lines and column states.
TEST_P(BaselinePathTest, DrawsTheModulesDepthLines) {
    Twins t(77, GetParam());
    std::vector<std::int32_t> top(320), shade(320);
    // Comes after the Twins constructor, which seeds the same generator itself.
    SeedRandom(9);
    for (int line = 0; line < 400; ++line) {
        SCOPED_TRACE(line);
        if (line % 20 == 0) {
            std::memset(t.viewFrame.data(), 0, kFrameBytes);
            std::memset(t.plainFrame.data(), 0, kFrameBytes);
            for (int i = 0; i < 320; ++i) {
                top[i] = line % 40 == 0 ? 200 : NextRandom() % 201;
                shade[i] = line % 40 == 0 ? -1 : NextRandom() * 511;
            }
            std::memcpy(t.view->columnTop, top.data(), sizeof(std::int32_t) * 320);
            std::memcpy(t.view->columnShade, shade.data(), sizeof(std::int32_t) * 320);
            std::memcpy(t.plain.columnTop, top.data(), sizeof(std::int32_t) * 320);
            std::memcpy(t.plain.columnShade, shade.data(), sizeof(std::int32_t) * 320);
        }
        // Joins two draws into one wide position: 1 and 3 give 131072 ^ 12 = 131084. The shifts
        // are done unsigned so that high bits may reach the sign bit.
        const auto r = [] {
            return static_cast<MapPosition>(static_cast<std::uint32_t>(NextRandom()) << 17 ^
                                            static_cast<std::uint32_t>(NextRandom()) << 2);
        };
        const MapPosition x0 = r(), y0 = r(), x1 = r(), y1 = r();
        // With draws of zero or more, the eye lies between -30 and 269, and the scale between
        // 25600 / 100 = 256 and 25600. Adding 1 keeps the divisor from being zero.
        const std::int32_t eye = NextRandom() % 300 - 30;
        const std::int32_t scale = 25600 / (NextRandom() % 100 + 1);
        t.view->DrawDepthLine(x0, y0, x1, y1, eye, scale);
        baseline::DrawDepthLine(t.plain, x0, y0, x1, y1, eye, scale);
        // Stops at the first differing line, because later lines start from the column state this
        // one left.
        ASSERT_EQ(std::memcmp(t.viewFrame.data(), t.plainFrame.data(), kFrameBytes), 0);
        ASSERT_EQ(std::memcmp(t.view->columnTop, t.plain.columnTop, sizeof(std::int32_t) * 320), 0);
        ASSERT_EQ(std::memcmp(t.view->columnShade, t.plain.columnShade, sizeof(std::int32_t) * 320),
                  0);
    }
}

INSTANTIATE_TEST_SUITE_P(DrawPaths, BaselinePathTest,
                         testing::Values(DrawPath::kScalar, DrawPath::kSse2, DrawPath::kAvx2),
                         [](const testing::TestParamInfo<DrawPath>& p) {
                             // The returned text becomes the suffix of the test's name and must be
                             // unique, so a path added to the list above needs its own case here.
                             switch (p.param) {
                                 case DrawPath::kScalar:
                                     return std::string("Scalar");
                                 case DrawPath::kSse2:
                                     return std::string("Sse2");
                                 case DrawPath::kAvx2:
                                     return std::string("Avx2");
                             }
                             return std::string("Unknown");
                         });

}  // namespace
}  // namespace tv
