/*
 * Packs each palette colour into one 32-bit word up front, so that painting a frame costs a single
 * table lookup per pixel.
 */
#include "picture/palette_conversion.h"

#include "picture/frame_image.h"

namespace flyover {

ArgbPalette ToArgbPalette(const Palette& palette) {
    ArgbPalette argb{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const Rgb c = palette[i];
        // Red 0x12, green 0x34, blue 0x56 become 0xFF123456.
        argb[i] = 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) |
                  std::uint32_t{c.b};
    }
    return argb;
}

void ConvertFrameToArgb(const std::uint8_t* frame, const ArgbPalette& palette, void* pixels,
                        std::size_t pitchBytes) {
    auto* out = static_cast<unsigned char*>(pixels);
    for (int y = 0; y < tv::kScreenHeight; ++y) {
        const std::uint8_t* source = ImageRow(frame, y);
        // The pitch counts bytes, so the row is located before the cast; padding beyond the 320
        // pixels stays unwritten.
        auto* row =
            reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * pitchBytes);
        for (int x = 0; x < tv::kScreenWidth; ++x) {
            row[x] = palette[source[x]];
        }
    }
}

}  // namespace flyover
