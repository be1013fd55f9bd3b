// Palette conversion: palette indices into texture rows of screen colours.
#include "picture/palette_conversion.h"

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

TEST(PaletteConversionTest, ColoursBecomeOpaqueArgbWords) {
    Palette palette{};
    palette[0] = {0x12, 0x34, 0x56};
    palette[255] = {0xFF, 0x00, 0x80};
    const ArgbPalette argb = ToArgbPalette(palette);
    EXPECT_EQ(argb[0], 0xFF123456u);
    EXPECT_EQ(argb[1], 0xFF000000u);
    EXPECT_EQ(argb[255], 0xFFFF0080u);
}

TEST(PaletteConversionTest, RowsComeOutTopFirstIntoThePitch) {
    // Every index its own colour; the first row in memory (the bottom of the
    // picture) all 10, the last row (the top) all 20 but for a marked first
    // pixel, 30; the rest 40 with a column of 50 at x = 319.
    Palette palette{};
    for (int i = 0; i < 256; ++i) {
        palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7};
    }
    std::vector<std::uint8_t> frame(64000, 40);
    for (int row = 0; row < 200; ++row) {
        frame[row * 320 + 319] = 50;
    }
    std::memset(frame.data(), 10, 320);
    std::memset(frame.data() + 199 * 320, 20, 320);
    frame[199 * 320] = 30;

    constexpr std::size_t kPitchWords = 336;  // 64 bytes of padding a row
    constexpr std::uint32_t kUntouched = 0xDEADBEEFu;
    std::vector<std::uint32_t> pixels(kPitchWords * 200, kUntouched);
    const ArgbPalette argb = ToArgbPalette(palette);
    ConvertFrameToArgb(frame.data(), argb, pixels.data(), kPitchWords * 4);

    const auto at = [&](int x, int y) { return pixels[y * kPitchWords + x]; };
    const auto colour = [](int index) {
        return 0xFF000000u | (static_cast<std::uint32_t>(index) << 16) |
               (static_cast<std::uint32_t>(255 - index) << 8) | 7u;
    };
    EXPECT_EQ(at(0, 0), colour(30));  // top left: the marked pixel
    EXPECT_EQ(at(1, 0), colour(20));
    EXPECT_EQ(at(318, 0), colour(20));
    EXPECT_EQ(at(0, 199), colour(10));  // bottom row: the first in memory
    EXPECT_EQ(at(318, 199), colour(10));
    for (int y = 1; y < 199; ++y) {
        ASSERT_EQ(at(0, y), colour(40)) << y;
        ASSERT_EQ(at(319, y), colour(50)) << y;
        for (std::size_t x = 320; x < kPitchWords; ++x) {
            ASSERT_EQ(pixels[y * kPitchWords + x], kUntouched) << "padding of row " << y;
        }
    }
}

// ------------------------------------------------------------ saved files

}  // namespace
}  // namespace flyover
