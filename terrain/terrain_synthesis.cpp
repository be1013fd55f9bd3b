#include "terrain/terrain_synthesis.h"

#include "common/random.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tv {
namespace {

constexpr int Clamp(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// clamp(v) for every v a displacement can produce, -1034 ... 255 + 1033,
// at index v + kClampOffset: one load instead of two compares.
constexpr int kClampOffset = 1034;
struct ClampTable {
    std::uint8_t value[kClampOffset + 256 + kClampOffset];
};
constexpr ClampTable MakeClampTable() {
    ClampTable t{};
    for (int i = 0; i < kClampOffset + 256 + kClampOffset; ++i) {
        t.value[i] = static_cast<std::uint8_t>(Clamp(i - kClampOffset));
    }
    return t;
}
constexpr ClampTable kClampTable = MakeClampTable();

// One pass of midpoint displacement over squares of side s: three draws per
// square, always in the order upper edge, centre, left edge.
void DisplacePass(std::uint8_t* h, int s, RandomRun& random) {
    const int half = s / 2;
    // Draws are never negative, so unsigned remainders give the same values.
    const auto range = static_cast<std::uint32_t>(8 * s + 20);
    // clamped[avg + draw % range] = clamp(avg + draw % range - range / 2).
    const std::uint8_t* const clamped =
        kClampTable.value + kClampOffset - static_cast<int>(range / 2);
    const auto displace = [&random, range, clamped](int average) {
        return clamped[average +
                       static_cast<int>(static_cast<std::uint32_t>(random.Next()) % range)];
    };
    for (int y = 0; y < 256; y += s) {
        std::uint8_t* const row = h + y * 256;
        std::uint8_t* const middleRow = h + (y + half) * 256;
        const std::uint8_t* const nextRow = h + ((y + s) & 255) * 256;
        for (int x = 0; x < 256; x += s) {
            const int right = (x + s) & 255;
            const int a = row[x];
            const int b = row[right];
            const int c = nextRow[x];
            const int d = nextRow[right];
            row[x + half] = displace((a + b) >> 1);
            middleRow[x + half] = displace((a + b + c + d) >> 2);
            middleRow[x] = displace((a + c) >> 1);
        }
    }
}

#if defined(__SSE2__)
// One row of a smoothing pass, eight cells at a time. With sum the three
// neighbours other than the left one, each cell is (sum + left) / 4 where
// left is the cell just replaced; nested, four cells in a row are
//   h[x + k] = (sum[x] + 4 sum[x + 1] + ... + 4^k sum[x + k] + left) >> (2k + 2),
// exactly, since flooring twice is flooring once for non-negative integers.
// Those sums stay below 2^16, so four cells take one multiply, two shifted
// adds and one high multiply on 16-bit lanes, and only the last of the four
// feeds the next four.
void SmoothRow(std::uint8_t* row, const std::uint8_t* above, const std::uint8_t* below) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i powers = _mm_setr_epi16(1, 4, 16, 64, 1, 4, 16, 64);
    const __m128i shifts = _mm_setr_epi16(1 << 14, 1 << 12, 1 << 10, 1 << 8, 0, 0, 0, 0);
    const auto load8 = [zero](const std::uint8_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    };
    // The replaced left neighbour in every lane; at first the row's last
    // cell, not yet replaced.
    __m128i left = _mm_set1_epi16(static_cast<short>(row[255]));
    // Four cells from the 16-bit sums in the low lanes of sums.
    const auto four = [&left, powers, shifts](__m128i sums) {
        __m128i weighted = _mm_mullo_epi16(sums, powers);
        weighted = _mm_add_epi16(weighted, _mm_slli_si128(weighted, 2));
        weighted = _mm_add_epi16(weighted, _mm_slli_si128(weighted, 4));
        const __m128i cells = _mm_mulhi_epu16(_mm_add_epi16(weighted, left), shifts);
        left = _mm_shufflelo_epi16(cells, 0xFF);
        return cells;
    };
    for (int x = 0; x < 256; x += 8) {
        __m128i right;
        if (x < 248) {
            right = load8(row + x + 1);
        } else {
            // Cell 255's right neighbour is column 0, replaced by now.
            right = _mm_insert_epi16(_mm_srli_si128(load8(row + x), 2), row[0], 7);
        }
        const __m128i sums =
            _mm_add_epi16(_mm_add_epi16(right, load8(above + x)), load8(below + x));
        const __m128i low = four(sums);
        const __m128i high = four(_mm_srli_si128(sums, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x),
                         _mm_packus_epi16(_mm_unpacklo_epi64(low, high), zero));
    }
}
#else
void SmoothRow(std::uint8_t* row, const std::uint8_t* above, const std::uint8_t* below) {
    unsigned left = row[255];
    for (int x = 0; x < 256; ++x) {
        // Cell 255's right neighbour is column 0, replaced by now.
        left = (row[(x + 1) & 255] + above[x] + below[x] + left) >> 2;
        row[x] = static_cast<std::uint8_t>(left);
    }
}
#endif

}  // namespace

void DisplaceHeights(std::uint8_t* h) {
    h[0] = 128;
    RandomRun random;
    for (int s = 256; s >= 2; s /= 2) {
        DisplacePass(h, s, random);
    }
}

void SmoothHeights(std::uint8_t* h) {
    for (int pass = 0; pass < 3; ++pass) {
        // In place: each cell sees its neighbours as they stand at that
        // moment: the left and upper ones already replaced, the right and
        // lower ones not yet, except across the edges (row 0 and column 0 are
        // replaced before rows 255 and column 255 look at them; row 255 and
        // column 255 after rows 0 and column 0 do).
        for (int y = 0; y < 256; ++y) {
            SmoothRow(h + y * 256, h + ((y - 1) & 255) * 256, h + ((y + 1) & 255) * 256);
        }
    }
}

void ShadeFromHeights(const std::uint8_t* h, std::uint8_t* s) {
    for (int y = 0; y < 256; ++y) {
        const std::uint8_t* const row = h + y * 256;
        const std::uint8_t* const below = h + ((y + 1) & 255) * 256;
        std::uint8_t* const out = s + y * 256;
        int x = 0;
#if defined(__SSE2__)
        // 4 * (rise) + 128 on 16-bit lanes, clamped by the unsigned pack.
        const __m128i zero = _mm_setzero_si128();
        const __m128i level = _mm_set1_epi16(128);
        for (; x < 240; x += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            const __m128i diagonal =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x + 1));
            const auto shade = [level](__m128i from, __m128i to) {
                return _mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(to, from), 2), level);
            };
            const __m128i low =
                shade(_mm_unpacklo_epi8(here, zero), _mm_unpacklo_epi8(diagonal, zero));
            const __m128i high =
                shade(_mm_unpackhi_epi8(here, zero), _mm_unpackhi_epi8(diagonal, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
        }
#endif
        for (; x < 256; ++x) {
            out[x] = static_cast<std::uint8_t>(Clamp(4 * (below[(x + 1) & 255] - row[x]) + 128));
        }
    }
}

void BuildTerrain(std::uint8_t* heightMap, std::uint8_t* shadeMap) {
    DisplaceHeights(heightMap);
    SmoothHeights(heightMap);
    ShadeFromHeights(heightMap, shadeMap);
}

}  // namespace tv
