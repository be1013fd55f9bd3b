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
// After the cells the buffer holds the height minima: for each window width
// w of kMinimaWidths, a table of 65536 bytes whose byte y * 256 + x is the
// lowest height of the w x w cells (x ... x + w - 1, y ... y + w - 1),
// wrapping, followed by 64 bytes of padding (so that a 4-byte read at any
// cell stays inside). A sample's height is never below the lowest of its
// four corners, so a window over all the corners a group of samples blends
// bounds their heights from below (HeightMinima).
//
// It is a derived copy: heightMap and shadeMap stay the authoritative maps,
// and whoever changes them brings the corner map along, BuildCornerMap after
// rewriting them, WriteShadeCell for one shade cell (the minima hold heights
// alone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tv {

inline constexpr int kCornerMapCellWords = 8;
inline constexpr int kCornerMapWords = 65536 * kCornerMapCellWords;

inline constexpr int kMinimaFirstWidth = 3;
inline constexpr int kMinimaLastWidth = 5;
inline constexpr int kMinimaTableBytes = 65536 + 64;
inline constexpr int kMinimaWords =
    (kMinimaLastWidth - kMinimaFirstWidth + 1) * kMinimaTableBytes / 2;

// The buffer a corner map lives in: its cells start at the buffer's first
// 64-byte boundary (CornerCells), so that no sample's 16 bytes straddle two
// cache lines whatever alignment the allocator gave (8 bytes on 32-bit
// Windows), hence the 32 words to spare; the minima follow the cells.
inline constexpr int kCornerMapBufferWords = kCornerMapWords + 32 + kMinimaWords;

template <typename Word>
Word* CornerCells(Word* buffer) {
    static_assert(sizeof(Word) == 2, "the buffer holds 16-bit words");
    const auto address = reinterpret_cast<std::uintptr_t>(buffer);
    // Words are two bytes apart, so the distance is even.
    const std::uintptr_t skip = (std::uintptr_t{0} - address) & std::uintptr_t{63};
    return buffer + skip / 2;
}

// The minima of window width `width` (kMinimaFirstWidth ... kMinimaLastWidth)
// in the buffer of a corner map.
template <typename Word>
auto* HeightMinima(Word* buffer, int width) {
    using Byte = std::conditional_t<std::is_const_v<Word>, const std::uint8_t, std::uint8_t>;
    Byte* const tables = reinterpret_cast<Byte*>(CornerCells(buffer) + kCornerMapWords);
    return tables + static_cast<std::ptrdiff_t>(width - kMinimaFirstWidth) * kMinimaTableBytes;
}

// Derives every cell and the height minima from the two maps; cornerMap is
// the buffer.
void BuildCornerMap(const std::uint8_t* heightMap, const std::uint8_t* shadeMap,
                    std::int16_t* cornerMap);

// shadeMap[y * 256 + x] = value, and the corner-map cells that hold that
// map cell follow. cornerMap is the buffer, or null when there is none.
void WriteShadeCell(std::uint8_t* shadeMap, std::int16_t* cornerMap, int x, int y,
                    std::uint8_t value);

}  // namespace tv
