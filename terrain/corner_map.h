// The corner map: the heights and shades of the maps arranged so that one
// bilinear sample of both is a single 16-byte load, already in the order the
// SIMD blends take it.
//
// Cell (x, y) (0 ... 255 each) holds eight signed 16-bit words at words
// 8 * (y * 256 + x) ... + 7, rows and columns wrapping modulo 256:
//   word 0  H[y][x] - 128                word 4  S[y][x] - 128
//   word 1  H[y+1][x] - H[y][x]          word 5  S[y+1][x] - S[y][x]
//   word 2  H[y][x+1] - 128              word 6  S[y][x+1] - 128
//   word 3  H[y+1][x+1] - H[y][x+1]      word 7  S[y+1][x+1] - S[y][x+1]
// (H heightMap, S shadeMap): the four corners of both maps that a sample in
// the cell blends, each column as its upper value and the lower one's
// difference from it. With the weights (256, f) the blend of a column along y
// is then one 16-bit multiply-add, upper * 256 + difference * f, and the 128
// taken off keeps it in signed 16-bit range. The cell's first byte is
// 16 * (y * 256 + x) bytes in.
//
// It is a derived copy: heightMap and shadeMap stay the authoritative maps,
// and whoever changes them brings the corner map along, BuildCornerMap after
// rewriting them, WriteShadeCell for one shade cell.
#pragma once

#include <cstdint>

namespace tv {

inline constexpr int kCornerMapCellWords = 8;
inline constexpr int kCornerMapWords = 65536 * kCornerMapCellWords;

// The buffer a corner map lives in: its cells start at the buffer's first
// 64-byte boundary (CornerCells), so that no sample's 16 bytes straddle two
// cache lines whatever alignment the allocator gave (8 bytes on 32-bit
// Windows), hence the 32 words to spare.
inline constexpr int kCornerMapBufferWords = kCornerMapWords + 32;

template <typename Word>
Word* CornerCells(Word* buffer) {
    static_assert(sizeof(Word) == 2, "the buffer holds 16-bit words");
    const auto address = reinterpret_cast<std::uintptr_t>(buffer);
    // Words are two bytes apart, so the distance is even.
    const std::uintptr_t skip = (std::uintptr_t{0} - address) & std::uintptr_t{63};
    return buffer + skip / 2;
}

// Derives every cell from the two maps; cornerMap is the buffer.
void BuildCornerMap(const std::uint8_t* heightMap, const std::uint8_t* shadeMap,
                    std::int16_t* cornerMap);

// shadeMap[y * 256 + x] = value, and the corner-map cells that hold that
// map cell follow. cornerMap is the buffer, or null when there is none.
void WriteShadeCell(std::uint8_t* shadeMap, std::int16_t* cornerMap, int x, int y,
                    std::uint8_t value);

}  // namespace tv
