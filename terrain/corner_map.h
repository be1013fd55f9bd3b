// The corner map: the heights and shades of the maps arranged so that one
// bilinear sample of both is a single 8-byte load.
//
// Row y (0 ... 255) holds 257 four-byte entries; entry x of row y, at index
// y * 257 + x, holds the column pair at (x, y), rows and columns wrapping
// modulo 256:
//   byte 0  H[y][x]     byte 2  S[y][x]
//   byte 1  H[y+1][x]   byte 3  S[y+1][x]
// (H heightMap, S shadeMap; byte k is bits 8k to 8k+7 of the 32-bit entry,
// which x86 keeps in memory in that order). Each byte holds its map value
// minus 128, as a signed byte (the value with its top bit flipped): the
// SIMD blends run on signed 16-bit lanes. Entry 256 repeats entry 0, so
// entries x and x + 1, the four corners of both maps that a sample in cell
// (x, y) blends, are always eight adjacent bytes.
//
// It is a derived copy: heightMap and shadeMap stay the authoritative maps,
// and whoever changes them brings the corner map along, BuildCornerMap after
// rewriting them, WriteShadeCell for one shade cell.
#pragma once

#include <cstdint>

namespace tv {

inline constexpr int kCornerMapStride = 257;
inline constexpr int kCornerMapEntries = 256 * kCornerMapStride;

// Derives every entry from the two maps.
void BuildCornerMap(const std::uint8_t* heightMap, const std::uint8_t* shadeMap,
                    std::uint32_t* cornerMap);

// shadeMap[y * 256 + x] = value, and the corner-map entries that hold that
// cell follow. cornerMap may be null when there is none.
void WriteShadeCell(std::uint8_t* shadeMap, std::uint32_t* cornerMap, int x, int y,
                    std::uint8_t value);

}  // namespace tv
