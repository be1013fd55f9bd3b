#include "terrain/corner_map.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tv {
namespace {

constexpr int At(int x, int y) {
    return (y & 255) * 256 + (x & 255);
}

#if defined(__SSE2__)
// Columns x ... x + 15 of a row, and x + 1 ... x + 16 with the wrap to
// column 0 after column 255.
struct RowBlock {
    __m128i here, right;
};
RowBlock LoadBlock(const std::uint8_t* row, int x) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    if (x + 17 <= 256) {
        return {here, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 1))};
    }
    const __m128i first = _mm_cvtsi32_si128(row[0]);
    return {here, _mm_or_si128(_mm_srli_si128(here, 1), _mm_slli_si128(first, 15))};
}

void BuildRow(const std::uint8_t* h0, const std::uint8_t* h1, const std::uint8_t* s0,
              const std::uint8_t* s1, std::uint64_t* out) {
    for (int x = 0; x < 256; x += 16) {
        const RowBlock ha = LoadBlock(h0, x);
        const RowBlock hc = LoadBlock(h1, x);
        const RowBlock sa = LoadBlock(s0, x);
        const RowBlock sc = LoadBlock(s1, x);
        // Pairs along x, then heights beside shades, then the upper row
        // beside the lower one: bytes H H S S H H S S per cell.
        const __m128i hab[2] = {_mm_unpacklo_epi8(ha.here, ha.right),
                                _mm_unpackhi_epi8(ha.here, ha.right)};
        const __m128i sab[2] = {_mm_unpacklo_epi8(sa.here, sa.right),
                                _mm_unpackhi_epi8(sa.here, sa.right)};
        const __m128i hcd[2] = {_mm_unpacklo_epi8(hc.here, hc.right),
                                _mm_unpackhi_epi8(hc.here, hc.right)};
        const __m128i scd[2] = {_mm_unpacklo_epi8(sc.here, sc.right),
                                _mm_unpackhi_epi8(sc.here, sc.right)};
        for (int half = 0; half < 2; ++half) {
            const __m128i upper[2] = {_mm_unpacklo_epi16(hab[half], sab[half]),
                                      _mm_unpackhi_epi16(hab[half], sab[half])};
            const __m128i lower[2] = {_mm_unpacklo_epi16(hcd[half], scd[half]),
                                      _mm_unpackhi_epi16(hcd[half], scd[half])};
            for (int quarter = 0; quarter < 2; ++quarter) {
                std::uint64_t* const cells = out + x + half * 8 + quarter * 4;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(cells),
                                 _mm_unpacklo_epi32(upper[quarter], lower[quarter]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 2),
                                 _mm_unpackhi_epi32(upper[quarter], lower[quarter]));
            }
        }
    }
}
#else
void BuildRow(const std::uint8_t* h0, const std::uint8_t* h1, const std::uint8_t* s0,
              const std::uint8_t* s1, std::uint64_t* out) {
    for (int x = 0; x < 256; ++x) {
        const int x1 = (x + 1) & 255;
        const std::uint8_t bytes[8] = {h0[x], h0[x1], s0[x], s0[x1], h1[x], h1[x1], s1[x], s1[x1]};
        // Byte k of the entry is bits 8k ... 8k + 7, whatever the host's byte order.
        std::uint64_t entry = 0;
        for (int k = 7; k >= 0; --k) {
            entry = (entry << 8) | bytes[k];
        }
        out[x] = entry;
    }
}
#endif

void SetByte(std::uint64_t& entry, int k, std::uint8_t value) {
    const int shift = 8 * k;
    entry = (entry & ~(std::uint64_t{0xFF} << shift)) | (std::uint64_t{value} << shift);
}

}  // namespace

void BuildCornerMap(const std::uint8_t* heightMap, const std::uint8_t* shadeMap,
                    std::uint64_t* cornerMap) {
    for (int y = 0; y < 256; ++y) {
        const int below = (y + 1) & 255;
        BuildRow(heightMap + y * 256, heightMap + below * 256, shadeMap + y * 256,
                 shadeMap + below * 256, cornerMap + y * 256);
    }
}

void WriteShadeCell(std::uint8_t* shadeMap, std::uint64_t* cornerMap, int x, int y,
                    std::uint8_t value) {
    shadeMap[At(x, y)] = value;
    if (cornerMap == nullptr) {
        return;
    }
    SetByte(cornerMap[At(x, y)], 2, value);
    SetByte(cornerMap[At(x - 1, y)], 3, value);
    SetByte(cornerMap[At(x, y - 1)], 6, value);
    SetByte(cornerMap[At(x - 1, y - 1)], 7, value);
}

}  // namespace tv
