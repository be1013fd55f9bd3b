#include <gtest/gtest.h>

#include <cstdint>

#include "module/terrain_view.h"
#include "render/frame_pass.h"
#include "tests/fake_host.h"

namespace tv {
namespace {

// Positions truncated from sums whose exact value lies a hair below (or
// above) an integer. Each product and each sum must be rounded to double on
// its own: a product held in a wider format (x87's 80 bits on 32-bit x86)
// carries the hair into the sum and the truncation, and the result moves by
// one. The expected values come from tests/double_precision_cases.py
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
