// PictureRect: where the 4:3 picture goes in a window or a video of any size.
#include "picture/picture_rect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace flyover {
namespace {

TEST(PictureRectTest, FitsTheLargestCentredFourByThreeRectangle) {
    struct Case {
        int width, height;
        PictureRect expected;
    };
    const Case cases[] = {
        {1280, 960, {0, 0, 1280, 960}},   // exactly 4:3
        {1000, 600, {100, 0, 800, 600}},  // wide: pillarbox
        {960, 1000, {0, 140, 960, 720}},  // tall: letterbox
        {641, 480, {0, 0, 640, 480}},     // one spare column, split as 0 and 1
        {1920, 1080, {240, 0, 1440, 1080}},
        {100, 100, {0, 12, 100, 75}},
        {1000, 1, {499, 0, 1, 1}},  // 4/3 of a pixel rounds to 1
        {2, 1000, {0, 499, 2, 2}},  // 3/2 rounds up
        {0, 600, {0, 0, 0, 0}},
        {-5, 600, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(FitPicture(c.width, c.height), c.expected);
    }
}

TEST(PictureRectTest, EveryOutputGetsAFullSideAndTheNearestShape) {
    for (int width = 1; width <= 260; ++width) {
        for (int height = 1; height <= 260; ++height) {
            const PictureRect r = FitPicture(width, height);
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
            ASSERT_GE(r.x, 0);
            ASSERT_GE(r.y, 0);
            ASSERT_LE(r.x + r.width, width);
            ASSERT_LE(r.y + r.height, height);
            // Centred: the two borders differ by at most one pixel.
            ASSERT_LE(std::abs((width - r.width - r.x) - r.x), 1);
            ASSERT_LE(std::abs((height - r.height - r.y) - r.y), 1);
            // One side fills the output; the other is 4:3 of it, rounded to
            // the nearest pixel (within half a pixel).
            const bool fullHeight = r.height == height && std::abs(6 * r.width - 8 * height) <= 3;
            const bool fullWidth = r.width == width && std::abs(8 * r.height - 6 * width) <= 4;
            ASSERT_TRUE(fullHeight || fullWidth) << r.width << " x " << r.height;
        }
    }
}

TEST(PictureRectTest, OffsetRunsFromMinusOneToOneAcrossThePicture) {
    const PictureRect picture{100, 0, 800, 600};  // in a 1000 x 600 window
    struct Case {
        double x, y, offsetX, offsetY;
    };
    const Case cases[] = {
        {500, 300, 0, 0},   // the centre
        {900, 300, 1, 0},   // right edge
        {100, 300, -1, 0},  // left edge, not the window's
        {500, 0, 0, 1},     // top: up is positive
        {500, 600, 0, -1},  // bottom
        {0, 450, -1.25, -0.5},
    };
    for (const Case& c : cases) {
        const PictureOffset offset = OffsetFromCentre(picture, c.x, c.y);
        EXPECT_DOUBLE_EQ(offset.x, c.offsetX) << c.x << ", " << c.y;
        EXPECT_DOUBLE_EQ(offset.y, c.offsetY) << c.x << ", " << c.y;
    }
    const PictureOffset none = OffsetFromCentre({}, 10, 10);
    EXPECT_EQ(none.x, 0.0);
    EXPECT_EQ(none.y, 0.0);
}

}  // namespace
}  // namespace flyover
