#include <gtest/gtest.h>

#include <cstdint>

#include "module/terrain_view.h"
#include "render/frame_pass.h"
#include "tests/module/fake_host.h"

namespace tv {
namespace {

// Positions truncated from sums whose exact value lies a hair below (or
// above) an integer. Each product and each sum must be rounded to double on
// its own: a product held in a wider format (x87's 80 bits on 32-bit x86)
// carries the hair into the sum and the truncation, and the result moves by
// one. The expected values come from tests/module/double_precision_cases.py
// (correctly rounded sine and cosine, IEEE double arithmetic, exact
// truncation); an x87 build of the module gets every one of these wrong.

struct EndPointCase {
    MapPosition posX;
    MapPosition posY;
    float heading;
    int depth;
    DepthLineEnds expected;
};

TEST(DoublePrecisionTest, DepthLineEndsRoundEachStepToDouble) {
    const EndPointCase cases[] = {
        {245, 39383710, 0x1.921faep-1f, 3, {196852, 39383709, 245, 39580318}},
        {80899311, 30314, 0x1.921fb4p-1f, 66, {85224687, 30313, 80899311, 4355689}},
        {3953441, -134434380, -0x1.921fb2p-1f, 80, {3953441, -139677260, 9196320, -134434379}},
        {-554783, -1837449393, 0x1.2d97c8p+1f, 3, {-554782, -1837252785, -751391, -1837449393}},
        // Heading pi, depth 1: -46340.95... truncates toward zero.
        {0, 0, 0x1.921fb6p+1f, 1, {-46340, 46340, -46340, -46340}},
        // Past the largest position: the low 32 bits are kept.
        {2147483647, 0, 0x0p+0f, 98, {-2142942236, -4541413, -2142942236, 4541413}},
        // A fused product in y0 lands on the other integer.
        {0, -1318058, 0x1.c95416p+1f, 58, {-3565248, -1, -1318056, -4883306}},
        // A wider sum in x1 lands on the other integer.
        {-27000000, 0, 0x1.2d97c8p+1f, 98, {-26999999, 6422527, -33422528, 0}},
    };
    for (const EndPointCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "camera (" << c.posX << ", " << c.posY << ") heading "
                                        << c.heading << " depth " << c.depth);
        const DepthLineEnds ends = DepthLineEndPoints({c.posX, c.posY, c.heading}, c.depth);
        EXPECT_EQ(ends.x0, c.expected.x0);
        EXPECT_EQ(ends.y0, c.expected.y0);
        EXPECT_EQ(ends.x1, c.expected.x1);
        EXPECT_EQ(ends.y1, c.expected.y1);
    }
}

struct MoveCase {
    float speed;
    float heading;
    MapPosition posX;
    MapPosition posY;
    MapPosition expectedX;
    MapPosition expectedY;
};

TEST(DoublePrecisionTest, FlightMoveRoundsEachStepToDouble) {
    const MoveCase cases[] = {
        {0x1.dap+7f, 0x1.921fb6p+0f, 29523, 1947, 29522, 2184},
        {0x1.ddp+9f, -0x1.921fb6p+0f, -13072, -15163, -13072, -16117},
        {0x1.8p+13f, 0x1.921fb2p+2f, 65119995, -959193216, 65132282, -959193216},
        {0x1.d58p+26f, 0x1.921fb6p+0f, 566745374, 1027737998, 566745368, 1150814606},
        // A fused multiply-add in y gives 868507790.
        {0x1.afe8cep+30f, 0x1p-1f, -1589792849, 0, -1, 868507791},
        // At heading 1e-9, cos(heading) * speed rounds to exactly 4096; a wider
        // product falls short and truncates to 4095.
        {0x1p+12f, 0x1.12e0bep-30f, 0, 0, 4096, 0},
    };
    TerrainView view;
    ASSERT_TRUE(view.HasBuffers());
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " heading " << c.heading
                                        << " from (" << c.posX << ", " << c.posY << ")");
        view.speed = c.speed;
        view.turnRate = 0.0f;
        view.heading = c.heading;
        view.posX = c.posX;
        view.posY = c.posY;
        view.Step(0, 0);
        EXPECT_EQ(view.posX, c.expectedX);
        EXPECT_EQ(view.posY, c.expectedY);
    }
}

}  // namespace
}  // namespace tv
