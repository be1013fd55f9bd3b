#include "terrain/corner_map.h"

#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tv {
namespace {

constexpr std::int16_t kBias = 128;

std::int16_t Word(std::uint8_t value) {
    return static_cast<std::int16_t>(value - kBias);
}

std::int16_t Difference(std::uint8_t lower, std::uint8_t upper) {
    return static_cast<std::int16_t>(lower - upper);
}

// One row of cells from rows y and y + 1 of both maps. Eight cells at a time
// read columns x ... x + 8, so the last eight, which wrap to column 0, are
// left to the plain loop.
void BuildRow(const std::uint8_t* h0, const std::uint8_t* h1, const std::uint8_t* s0,
              const std::uint8_t* s1, std::int16_t* out) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(kBias);
    const auto words = [zero, bias](const std::uint8_t* row) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row));
        return _mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), bias);
    };
    for (; x < 248; x += 8) {
        // Per cell: (upper, lower - upper) of column x, then of column
        // x + 1, as dwords; then both columns as a quadword; heights then
        // shades.
        const auto column = [&words](const std::uint8_t* upper, const std::uint8_t* lower, int at) {
            const __m128i top = words(upper + at);
            const __m128i difference = _mm_sub_epi16(words(lower + at), top);
            return std::pair{_mm_unpacklo_epi16(top, difference),
                             _mm_unpackhi_epi16(top, difference)};
        };
        const auto [hLeft, hLeftHigh] = column(h0, h1, x);
        const auto [hRight, hRightHigh] = column(h0, h1, x + 1);
        const auto [sLeft, sLeftHigh] = column(s0, s1, x);
        const auto [sRight, sRightHigh] = column(s0, s1, x + 1);
        const __m128i heights[4] = {
            _mm_unpacklo_epi32(hLeft, hRight), _mm_unpackhi_epi32(hLeft, hRight),
            _mm_unpacklo_epi32(hLeftHigh, hRightHigh), _mm_unpackhi_epi32(hLeftHigh, hRightHigh)};
        const __m128i shades[4] = {
            _mm_unpacklo_epi32(sLeft, sRight), _mm_unpackhi_epi32(sLeft, sRight),
            _mm_unpacklo_epi32(sLeftHigh, sRightHigh), _mm_unpackhi_epi32(sLeftHigh, sRightHigh)};
        auto* const cells = reinterpret_cast<__m128i*>(out + x * kCornerMapCellWords);
        for (int k = 0; k < 4; ++k) {
            _mm_storeu_si128(cells + 2 * k, _mm_unpacklo_epi64(heights[k], shades[k]));
            _mm_storeu_si128(cells + 2 * k + 1, _mm_unpackhi_epi64(heights[k], shades[k]));
        }
    }
#endif
    for (; x < 256; ++x) {
        const int right = (x + 1) & 255;
        std::int16_t* const cell = out + x * kCornerMapCellWords;
        cell[0] = Word(h0[x]);
        cell[1] = Difference(h1[x], h0[x]);
        cell[2] = Word(h0[right]);
        cell[3] = Difference(h1[right], h0[right]);
        cell[4] = Word(s0[x]);
        cell[5] = Difference(s1[x], s0[x]);
        cell[6] = Word(s0[right]);
        cell[7] = Difference(s1[right], s0[right]);
    }
}

// out[x] = min(a[x], b[x]) for x < 256: sixteen bytes at a time where
// SSE2 is there (byte pointers alias everything, so the compiler would not
// vectorise the plain loop itself).
void LowerOf(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out) {
#if defined(__SSE2__)
    for (int x = 0; x < 256; x += 16) {
        const __m128i lowest =
            _mm_min_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), lowest);
    }
#else
    for (int x = 0; x < 256; ++x) {
        out[x] = std::min(a[x], b[x]);
    }
#endif
}

// The minima are separable: first the lowest of w cells down each column,
// grown one row at a time in place (in the last table, which is written
// last), then for each table the lowest of w of those along each row.
void BuildHeightMinima(const std::uint8_t* heightMap, std::int16_t* cornerMap) {
    const auto table = [cornerMap](int width) { return HeightMinima(cornerMap, width); };
    std::uint8_t* const down = table(kMinimaLastWidth);
    std::copy_n(heightMap, 65536, down);
    for (int width = 2; width <= kMinimaLastWidth; ++width) {
        for (int y = 0; y < 256; ++y) {
            std::uint8_t* const row = down + y * 256;
            LowerOf(row, heightMap + ((y + width - 1) & 255) * 256, row);
        }
        if (width < kMinimaFirstWidth) {
            continue;
        }
        std::uint8_t* const out = table(width);
        for (int y = 0; y < 256; ++y) {
            // The row and its first cells again after it, for the wrap.
            std::uint8_t padded[256 + 16];
            std::copy_n(down + y * 256, 256, padded);
            std::copy_n(down + y * 256, 16, padded + 256);
            std::uint8_t* const row = out + y * 256;
            std::copy_n(padded, 256, row);
            for (int k = 1; k < width; ++k) {
                LowerOf(row, padded + k, row);
            }
        }
        std::fill_n(out + 65536, kMinimaTableBytes - 65536, std::uint8_t{0});
    }
}

}  // namespace

void BuildCornerMap(const std::uint8_t* heightMap, const std::uint8_t* shadeMap,
                    std::int16_t* cornerMap) {
    std::int16_t* const cells = CornerCells(cornerMap);
    for (int y = 0; y < 256; ++y) {
        const int below = (y + 1) & 255;
        BuildRow(heightMap + y * 256, heightMap + below * 256, shadeMap + y * 256,
                 shadeMap + below * 256, cells + y * 256 * kCornerMapCellWords);
    }
    BuildHeightMinima(heightMap, cornerMap);
}

void WriteShadeCell(std::uint8_t* shadeMap, std::int16_t* cornerMap, int x, int y,
                    std::uint8_t value) {
    x &= 255;
    y &= 255;
    shadeMap[y * 256 + x] = value;
    if (cornerMap == nullptr) {
        return;
    }
    // The map cell is the upper left shade of its own cell and the upper
    // right of the cell to its left, and in both the lower shade's difference
    // from it changes; in the cells above those it is the lower shade.
    const int left = (x - 1) & 255;
    const int above = (y - 1) & 255;
    const int below = (y + 1) & 255;
    std::int16_t* const cells = CornerCells(cornerMap);
    const auto at = [cells](int cx, int cy) {
        return cells + (cy * 256 + cx) * kCornerMapCellWords;
    };
    const std::int16_t word = Word(value);
    const std::int16_t toLower = Difference(shadeMap[below * 256 + x], value);
    const std::int16_t fromUpper = Difference(value, shadeMap[above * 256 + x]);
    at(x, y)[4] = word;
    at(x, y)[5] = toLower;
    at(left, y)[6] = word;
    at(left, y)[7] = toLower;
    at(x, above)[5] = fromUpper;
    at(left, above)[7] = fromUpper;
}

}  // namespace tv
