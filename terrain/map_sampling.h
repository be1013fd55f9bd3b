// Bilinear sampling of a 256 x 256 map at a MapPosition.
//
// A map is 65536 bytes, row-major, cell (x, y) at y * 256 + x; row and column
// numbers wrap modulo 256. The blend weights are the fraction bytes of x and y
// (fx / 256, fy / 256), so the low 8 bits of each fraction are ignored.
// SampleShade gives the blended value with 16 fraction bits (0 ... 255 * 65536);
// SampleHeight its whole part (0 ... 255).
#pragma once

#include <cstdint>

#include "common/fixed_point.h"

namespace tv {

inline std::int32_t SampleMap(const std::uint8_t* map, MapPosition x, MapPosition y) {
    const int cx = CellOf(x);
    const int fx = FractionOf(x);
    const int cy = CellOf(y);
    const int fy = FractionOf(y);
    const int cx1 = (cx + 1) & 255;
    const int cy1 = (cy + 1) & 255;
    const std::int32_t a = map[cy * 256 + cx];
    const std::int32_t b = map[cy * 256 + cx1];
    const std::int32_t c = map[cy1 * 256 + cx];
    const std::int32_t d = map[cy1 * 256 + cx1];
    // Magnitudes stay below 2^24: no overflow anywhere.
    const std::int32_t upper = (b - a) * fx + a * 256;
    const std::int32_t lower = (d - c) * fx + c * 256;
    return (lower - upper) * fy + upper * 256;
}

inline std::int32_t SampleShade(const std::uint8_t* shadeMap, MapPosition x, MapPosition y) {
    return SampleMap(shadeMap, x, y);
}

inline std::int32_t SampleHeight(const std::uint8_t* heightMap, MapPosition x, MapPosition y) {
    return SampleMap(heightMap, x, y) >> 16;
}

}  // namespace tv
