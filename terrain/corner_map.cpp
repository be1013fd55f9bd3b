#include "terrain/corner_map.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tv {
namespace {

// Every byte of the map is its value minus 128: the value with its top bit flipped.
constexpr std::uint32_t kFlipped = 0x80808080u;
constexpr std::uint8_t kFlippedByte = 0x80;

constexpr std::uint32_t Entry(std::uint8_t h0, std::uint8_t h1, std::uint8_t s0, std::uint8_t s1) {
    return (std::uint32_t{h0} | std::uint32_t{h1} << 8 | std::uint32_t{s0} << 16 |
            std::uint32_t{s1} << 24) ^
           kFlipped;
}

void BuildRow(const std::uint8_t* h0, const std::uint8_t* h1, const std::uint8_t* s0,
              const std::uint8_t* s1, std::uint32_t* out) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i flip = _mm_set1_epi8(static_cast<char>(kFlippedByte));
    for (; x < 256; x += 16) {
        const auto load = [x, flip](const std::uint8_t* row) {
            return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), flip);
        };
        const __m128i h = load(h0);
        const __m128i hBelow = load(h1);
        const __m128i s = load(s0);
        const __m128i sBelow = load(s1);
        const __m128i heights[2] = {_mm_unpacklo_epi8(h, hBelow), _mm_unpackhi_epi8(h, hBelow)};
        const __m128i shades[2] = {_mm_unpacklo_epi8(s, sBelow), _mm_unpackhi_epi8(s, sBelow)};
        for (int half = 0; half < 2; ++half) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 8 * half),
                             _mm_unpacklo_epi16(heights[half], shades[half]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 8 * half + 4),
                             _mm_unpackhi_epi16(heights[half], shades[half]));
        }
    }
#endif
    for (; x < 256; ++x) {
        out[x] = Entry(h0[x], h1[x], s0[x], s1[x]);
    }
    out[256] = out[0];
}

void SetByte(std::uint32_t& entry, int k, std::uint8_t value) {
    const int shift = 8 * k;
    entry = (entry & ~(std::uint32_t{0xFF} << shift)) | (std::uint32_t{value} << shift);
}

}  // namespace

void BuildCornerMap(const std::uint8_t* heightMap, const std::uint8_t* shadeMap,
                    std::uint32_t* cornerMap) {
    for (int y = 0; y < 256; ++y) {
        const int below = (y + 1) & 255;
        BuildRow(heightMap + y * 256, heightMap + below * 256, shadeMap + y * 256,
                 shadeMap + below * 256, cornerMap + y * kCornerMapStride);
    }
}

void WriteShadeCell(std::uint8_t* shadeMap, std::uint32_t* cornerMap, int x, int y,
                    std::uint8_t value) {
    x &= 255;
    y &= 255;
    shadeMap[y * 256 + x] = value;
    if (cornerMap == nullptr) {
        return;
    }
    // The cell is the upper shade of its own column pair and the lower one
    // of the pair above it, and column 0 is repeated as entry 256.
    const int above = (y - 1) & 255;
    const auto flipped = static_cast<std::uint8_t>(value ^ kFlippedByte);
    SetByte(cornerMap[y * kCornerMapStride + x], 2, flipped);
    SetByte(cornerMap[above * kCornerMapStride + x], 3, flipped);
    if (x == 0) {
        SetByte(cornerMap[y * kCornerMapStride + 256], 2, flipped);
        SetByte(cornerMap[above * kCornerMapStride + 256], 3, flipped);
    }
}

}  // namespace tv
