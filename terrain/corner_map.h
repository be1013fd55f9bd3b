// The corner map: the heights and shades of the maps arranged so that one
// bilinear sample of both is a single 8-byte load.
//
// For every cell (x, y) of the 256 x 256 maps, entry y * 256 + x holds the
// four corners that SampleHeight and SampleShade blend at a position in that
// cell, rows and columns wrapping modulo 256:
//   byte 0  H[y][x]      byte 4  H[y+1][x]
//   byte 1  H[y][x+1]    byte 5  H[y+1][x+1]
//   byte 2  S[y][x]      byte 6  S[y+1][x]
//   byte 3  S[y][x+1]    byte 7  S[y+1][x+1]
// (H heightMap, S shadeMap; byte k is bits 8k to 8k+7 of the little-endian
// 64-bit entry). It is a derived copy: heightMap and shadeMap stay the
// authoritative maps, and whoever changes them brings the corner map along,
// BuildCornerMap after rewriting them, WriteShadeCell for one shade cell.
#pragma once

#include <cstdint>

namespace tv {

inline constexpr int kCornerMapEntries = 65536;

// Derives all 65536 entries from the two maps.
void BuildCornerMap(const std::uint8_t* heightMap, const std::uint8_t* shadeMap,
                    std::uint64_t* cornerMap);

// shadeMap[y * 256 + x] = value, and the four corner-map entries that hold
// that cell follow. cornerMap may be null when there is none.
void WriteShadeCell(std::uint8_t* shadeMap, std::uint64_t* cornerMap, int x, int y,
                    std::uint8_t value);

}  // namespace tv
