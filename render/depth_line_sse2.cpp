// The depth-line drawer on four SSE2 lanes: columns 4k ... 4k + 3 at once.
//
// The same proof of hidden groups of eight columns and the same two sweeps
// as the AVX2 lanes (render/depth_line_avx2.cpp), a group of eight being
// two of four lanes here, with what SSE2 offers: the minima one byte per
// group, the projection as a 16 x 16-bit multiply-add, minima and maxima by
// compare and mask, the one full 32-bit product per group from two unsigned
// 32 x 32-bit multiplies, four columns per round of the column scratch (four
// bytes per row of a span when painting straight into the frame), and byte
// transpositions by unpacking alone. Every x86 build of the module has SSE2;
// the page's SIMD build compiles it to WebAssembly SIMD.
#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "render/depth_line.h"
#include "render/depth_line_lanes.h"
#include "render/draw_path.h"
#include "render/gradient_step.h"
#include "terrain/corner_map.h"

namespace tv {
namespace {

inline __m128i Splat(std::int32_t v) {
    return _mm_set1_epi32(v);
}

inline __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

inline __m128i Min(__m128i a, __m128i b) {
    return Select(_mm_cmpgt_epi32(a, b), b, a);
}

inline __m128i Max(__m128i a, __m128i b) {
    return Select(_mm_cmpgt_epi32(a, b), a, b);
}

inline bool Any(__m128i mask) {
    return _mm_movemask_ps(_mm_castsi128_ps(mask)) != 0;
}

#if defined(__x86_64__)
constexpr bool kReciprocalPays = true;
#else
constexpr bool kReciprocalPays = false;
#endif

// Truncating division lane by lane; den >= 1 in every lane. The drawer
// stays integer: a multiply by the reciprocal (render/gradient_step.h) where
// every lane lies within its exact range, else one integer division per lane.
inline __m128i Divide(__m128i num, __m128i den) {
    alignas(16) std::int32_t n[4];
    alignas(16) std::int32_t d[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(d), den);
    const __m128i sign = _mm_srai_epi32(num, 31);
    const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(num, sign), sign);
    // |num| >= 2^24 (INT32_MIN included) shows in the bits from 24 up.
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(den, Splat(kMaxReciprocalDivisor)),
                                         _mm_srli_epi32(magnitude, 24));
    // With eight vector registers (32-bit x86) the reciprocal's extra values
    // spill, and the divide instruction came out faster there.
    if (!kReciprocalPays ||
        _mm_movemask_epi8(_mm_cmpeq_epi32(outside, _mm_setzero_si128())) != 0xFFFF) {
        _mm_store_si128(reinterpret_cast<__m128i*>(n), num);
        for (int lane = 0; lane < 4; ++lane) {
            n[lane] /= d[lane];
        }
        return _mm_load_si128(reinterpret_cast<const __m128i*>(n));
    }
    // Every lane's divisor is 1 ... kMaxReciprocalDivisor here: as unsigned
    // indices they need no sign extension.
    const auto reciprocal = [&d](int lane) {
        return static_cast<std::int32_t>(kReciprocals[static_cast<std::uint32_t>(d[lane])]);
    };
    const __m128i m = _mm_setr_epi32(reciprocal(0), reciprocal(1), reciprocal(2), reciprocal(3));
    // 64-bit products of lanes 0 and 2, then of 1 and 3; bits 31 to 62 are
    // the quotient, moved into each lane's own half.
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(magnitude, m), 31);
    const __m128i odd = _mm_slli_epi64(
        _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(magnitude, 32), _mm_srli_epi64(m, 32)), 31),
        32);
    const __m128i quotient = _mm_or_si128(even, odd);
    return _mm_sub_epi32(_mm_xor_si128(quotient, sign), sign);
}

// The largest of the first four 16-bit lanes (values 0 ... 255), and the
// smallest of the last four.
inline std::int32_t MaxOfLow4(__m128i v) {
    v = _mm_max_epi16(v, _mm_shufflelo_epi16(v, 0x4E));
    v = _mm_max_epi16(v, _mm_shufflelo_epi16(v, 0xB1));
    return _mm_cvtsi128_si32(v) & 0xFFFF;
}
inline std::int32_t MinOfHigh4(__m128i v) {
    v = _mm_min_epi16(v, _mm_shufflehi_epi16(v, 0x4E));
    v = _mm_min_epi16(v, _mm_shufflehi_epi16(v, 0xB1));
    return _mm_extract_epi16(v, 4);
}

// The low 32 bits of each lane's product, as SSE4.1's pmulld gives them.
inline __m128i MultiplyLow(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

// The corners of one sample: the corner-map cell at byte offset at.
inline __m128i LoadCorners(const std::uint8_t* cells, std::uint32_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + at));
}

// Paints the spans of one group of four columns, as in the AVX2 lanes.
void PaintSpans(std::uint8_t* groupLevelZero, __m128i top, __m128i bottom, __m128i colour,
                __m128i step) {
    const __m128i hasSpan = _mm_cmpgt_epi32(top, bottom);
    const __m128i bounds =
        _mm_packs_epi32(_mm_and_si128(hasSpan, top), Select(hasSpan, bottom, Splat(255)));
    const std::int32_t highest = MaxOfLow4(bounds) - 1;
    const std::int32_t lowest = MinOfHigh4(bounds);
    const __m128i byteMask = Splat(0xFF);
    const __m128i one = Splat(1);
    // l lies in a lane's span when 0 <= l - bottom < top - bottom: one
    // signed compare once both sides have their top bit flipped.
    const __m128i flip = Splat(INT32_MIN);
    const __m128i length =
        _mm_xor_si128(Max(_mm_sub_epi32(top, bottom), _mm_setzero_si128()), flip);
    __m128i distance = _mm_xor_si128(_mm_sub_epi32(Splat(highest), bottom), flip);
    __m128i shade =
        _mm_add_epi32(colour, MultiplyLow(step, _mm_sub_epi32(top, Splat(highest + 1))));
    // An offset rather than a moving address: the row after level 0 would
    // lie outside the frame buffer.
    std::ptrdiff_t offset = -kScreenWidth * static_cast<std::ptrdiff_t>(highest);
    for (std::int32_t rows = highest - lowest + 1; rows > 0; --rows) {
        std::uint8_t* const row = groupLevelZero + offset;
        const __m128i inSpan = _mm_cmpgt_epi32(length, distance);
        // Four colours and four masks as bytes, the masks in bytes 4 to 7.
        const __m128i words =
            _mm_packs_epi32(_mm_srai_epi32(shade, 18), _mm_and_si128(inSpan, byteMask));
        const __m128i bytes = _mm_packus_epi16(words, words);
        std::int32_t oldBytes = 0;
        std::memcpy(&oldBytes, row, 4);
        const std::int32_t newBytes =
            _mm_cvtsi128_si32(Select(_mm_srli_si128(bytes, 4), bytes, _mm_cvtsi32_si128(oldBytes)));
        std::memcpy(row, &newBytes, 4);
        shade = _mm_add_epi32(shade, step);
        distance = _mm_sub_epi32(distance, one);
        offset += kScreenWidth;
    }
}

// The palette indices of shade and shade + step as words, the second one
// first (as a lane's store takes them), and shade two steps on.
inline __m128i NextTwoShades(__m128i& shade, __m128i step) {
    const __m128i earlier = _mm_srai_epi32(shade, 18);
    shade = _mm_add_epi32(shade, step);
    const __m128i later = _mm_srai_epi32(shade, 18);
    shade = _mm_add_epi32(shade, step);
    return _mm_packs_epi32(later, earlier);
}

// Four rows of four bytes (the dwords of v) to four columns: dword m of the
// result holds byte m of each row, row 0 lowest.
inline __m128i Transpose4x4(__m128i v) {
    const __m128i pairs = _mm_unpacklo_epi8(v, _mm_srli_si128(v, 8));  // rows 0, 2 | 1, 3
    return _mm_unpacklo_epi8(pairs, _mm_srli_si128(pairs, 8));
}

// Paints the spans of one group of four columns into the column scratch,
// as the AVX2 lanes do: rounds of eight levels of every lane, each lane's
// eight bytes one store, at the next eight levels down while its span lasts
// and otherwise just below low. laneCells is the byte of level 0 of each
// lane's column.
void PaintColumns(std::uint8_t* cells, __m128i laneCells, __m128i first, __m128i low,
                  __m128i colour, __m128i step) {
    const __m128i eight = Splat(8);
    const __m128i lowest = _mm_sub_epi32(_mm_add_epi32(laneCells, low), eight);
    __m128i high = _mm_sub_epi32(_mm_add_epi32(laneCells, first), eight);
    __m128i shade = colour;
    std::int32_t rounds = 1;
    const __m128i length = _mm_sub_epi32(first, low);
    if (Any(_mm_cmpgt_epi32(length, eight))) {
        // Lengths are 0 ... 199: as words, their largest in the low four.
        const std::int32_t longest = MaxOfLow4(_mm_packs_epi32(length, length));
        rounds = (longest + 7) / 8;
    }
    for (; rounds > 0; --rounds) {
        alignas(16) std::uint32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), Max(high, lowest));
        // Level first - 1 - k takes colour + k * step; a lane's store holds
        // k = 7 ... 0 from its lowest byte up.
        const __m128i w10 = NextTwoShades(shade, step);
        const __m128i w32 = NextTwoShades(shade, step);
        const __m128i lower = Transpose4x4(_mm_packus_epi16(w32, w10));
        const __m128i w54 = NextTwoShades(shade, step);
        const __m128i w76 = NextTwoShades(shade, step);
        const __m128i upper = Transpose4x4(_mm_packus_epi16(w76, w54));
        const __m128i lanes01 = _mm_unpacklo_epi32(upper, lower);
        const __m128i lanes23 = _mm_unpackhi_epi32(upper, lower);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cells + at[0]), lanes01);
        _mm_storeh_pi(reinterpret_cast<__m64*>(cells + at[1]), _mm_castsi128_ps(lanes01));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cells + at[2]), lanes23);
        _mm_storeh_pi(reinterpret_cast<__m64*>(cells + at[3]), _mm_castsi128_ps(lanes23));
        high = _mm_sub_epi32(high, eight);
    }
}

// The byte transposition of sixteen columns in two steps, as in the AVX2
// lanes: column[k] holds sixteen levels of column 4i + k; quad[j] becomes
// the levels 4j ... 4j + 3 of those four columns, four bytes each.
inline void QuadsOfFour(const __m128i (&column)[4], __m128i (&quad)[4]) {
    const __m128i low01 = _mm_unpacklo_epi8(column[0], column[1]);
    const __m128i low23 = _mm_unpacklo_epi8(column[2], column[3]);
    const __m128i high01 = _mm_unpackhi_epi8(column[0], column[1]);
    const __m128i high23 = _mm_unpackhi_epi8(column[2], column[3]);
    quad[0] = _mm_unpacklo_epi16(low01, low23);
    quad[1] = _mm_unpackhi_epi16(low01, low23);
    quad[2] = _mm_unpacklo_epi16(high01, high23);
    quad[3] = _mm_unpackhi_epi16(high01, high23);
}

// From the same quad of levels of columns 0 ... 3, 4 ... 7, 8 ... 11 and
// 12 ... 15 to its four levels, sixteen columns each.
inline void LevelsOfQuad(__m128i a, __m128i b, __m128i c, __m128i d, __m128i (&level)[4]) {
    const __m128i ab01 = _mm_unpacklo_epi32(a, b);
    const __m128i ab23 = _mm_unpackhi_epi32(a, b);
    const __m128i cd01 = _mm_unpacklo_epi32(c, d);
    const __m128i cd23 = _mm_unpackhi_epi32(c, d);
    level[0] = _mm_unpacklo_epi64(ab01, cd01);
    level[1] = _mm_unpackhi_epi64(ab01, cd01);
    level[2] = _mm_unpacklo_epi64(ab23, cd23);
    level[3] = _mm_unpackhi_epi64(ab23, cd23);
}

// What sampling a group takes of its line, splatted once per line.
struct LineSampling {
    __m128i byteMask;
    __m128i cellBytes;
    __m128i highHalf;
    __m128i cellBytesOf;
    __m128i whole;
    __m128i fractionHigh;
    __m128i shadeBias;
    __m128i scaleHigh;
    __m128i lift;
};

inline LineSampling SamplingOf(std::int32_t eyeLevel, std::int32_t scale) {
    return {
        Splat(0xFF),
        Splat(0x00FF00FF),
        Splat(static_cast<std::int32_t>(0xFFFF0000u)),
        // Byte offset of cell (x, y): 16 * x + 4096 * y.
        Splat(16 * 256 << 16 | 16),
        Splat(256),
        Splat(0x00FF0000),
        // The corners 128 low, both blends 2^23 low, the height 128 low,
        // absorbed by the eye level.
        Splat(1 << 23),
        // The level ((h - eye) * scale >> 11) + 100 as (h * scale - lift) >> 11:
        // the blend's upper half is h (128 low) as a signed word, which one
        // multiply-add by the scale in the upper halves takes as it stands, and
        // lift folds in the eye and the horizon. Both fit 32 bits where the
        // lanes draw at all (FitsLanes).
        Splat(scale << 16),
        Splat((eyeLevel - 128) * scale - (100 << 11)),
    };
}

// The levels and shades of the four samples at (x, y), lane by lane.
inline void SampleFour(const std::uint8_t* cells, __m128i x, __m128i y, const LineSampling& k,
                       __m128i& level, __m128i& shade) {
    // The weights as the two 16-bit halves of each lane: (256 - f, f) along
    // x, (256, f) along y, as in the AVX2 lanes.
    const __m128i fx = _mm_and_si128(_mm_srli_epi32(x, 8), k.byteMask);
    const __m128i wx = _mm_or_si128(_mm_sub_epi32(k.whole, fx), _mm_slli_epi32(fx, 16));
    const __m128i wy = _mm_or_si128(k.whole, _mm_and_si128(_mm_slli_epi32(y, 8), k.fractionHigh));
    // The cell's byte offset in the corner map, from the cell bytes.
    const __m128i cell = _mm_madd_epi16(
        _mm_and_si128(_mm_or_si128(_mm_srli_epi32(x, 16), _mm_and_si128(y, k.highHalf)),
                      k.cellBytes),
        k.cellBytesOf);
    alignas(16) std::uint32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), cell);

    // Along y first, per column of the cell: blends of heights and shades
    // (the blend is exact, so its order does not matter).
    const __m128i u0 = _mm_madd_epi16(LoadCorners(cells, at[0]), _mm_shuffle_epi32(wy, 0x00));
    const __m128i u1 = _mm_madd_epi16(LoadCorners(cells, at[1]), _mm_shuffle_epi32(wy, 0x55));
    const __m128i u2 = _mm_madd_epi16(LoadCorners(cells, at[2]), _mm_shuffle_epi32(wy, 0xAA));
    const __m128i u3 = _mm_madd_epi16(LoadCorners(cells, at[3]), _mm_shuffle_epi32(wy, 0xFF));
    // Then along x: the words come as (left, right) of heights, then of
    // shades, per sample, as the weights pair up.
    const __m128 v01 =
        _mm_castsi128_ps(_mm_madd_epi16(_mm_packs_epi32(u0, u1), _mm_unpacklo_epi32(wx, wx)));
    const __m128 v23 =
        _mm_castsi128_ps(_mm_madd_epi16(_mm_packs_epi32(u2, u3), _mm_unpackhi_epi32(wx, wx)));
    const __m128i heightLow = _mm_castps_si128(_mm_shuffle_ps(v01, v23, 0x88));
    shade = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(v01, v23, 0xDD)), k.shadeBias);
    level = _mm_srai_epi32(_mm_sub_epi32(_mm_madd_epi16(heightLow, k.scaleHigh), k.lift), 11);
}

inline __m128i LanePositions(MapPosition first, std::int32_t step) {
    return _mm_setr_epi32(first, WrapAdd(first, step), WrapAdd(first, WrapTimes(step, 2)),
                          WrapAdd(first, WrapTimes(step, 3)));
}

// The groups of eight columns of a line that may show anything, as in the
// AVX2 lanes: bit g clear where the lowest height under group g's samples
// projects at or above the group's highest columnTop. Without gathers the
// minima come one byte each (as the low byte of a word, the padding after
// the table keeping the word inside), four groups a round.
std::uint64_t GroupsThatMayShow(const std::int16_t* cornerMap, const GroupSkips& skips,
                                MapPosition x0, MapPosition y0, std::int32_t stepX,
                                std::int32_t stepY, std::int32_t eyeLevel, std::int32_t scale) {
    const int width = GroupWindowWidth(stepX, stepY);
    if (width > kMinimaLastWidth) {
        return kAllGroups;
    }
    const std::uint8_t* const minima = HeightMinima(cornerMap, std::max(width, kMinimaFirstWidth));
    // Each group's lowest corner is where its first or its last sample lies.
    __m128i x =
        LanePositions(WrapAdd(x0, stepX < 0 ? WrapTimes(stepX, 7) : 0), WrapTimes(stepX, 8));
    __m128i y =
        LanePositions(WrapAdd(y0, stepY < 0 ? WrapTimes(stepY, 7) : 0), WrapTimes(stepY, 8));
    const __m128i blockX = Splat(WrapTimes(stepX, 32));
    const __m128i blockY = Splat(WrapTimes(stepY, 32));
    const __m128i cellMask = Splat(0xFF);
    const __m128i rowMask = Splat(0xFF00);
    const __m128i scaleLow = Splat(scale);
    // ((h - eye) * scale >> 11) + 100 as (h * scale - lift) >> 11.
    const __m128i lift = Splat(eyeLevel * scale - (100 << 11));
    const __m128i whole16 = Splat(65535);
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t mayShow = 0;
    for (int group = 0; group < kColumnGroups; group += 4) {
        const __m128i index = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(x, 16), cellMask),
                                           _mm_and_si128(_mm_srli_epi32(y, 8), rowMask));
        alignas(16) std::uint32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
        const auto wordAt = [minima](std::uint32_t i) {
            std::uint16_t word = 0;
            std::memcpy(&word, minima + i, 2);
            return word;
        };
        __m128i lowest = _mm_insert_epi16(zero, wordAt(at[0]), 0);
        lowest = _mm_insert_epi16(lowest, wordAt(at[1]), 2);
        lowest = _mm_insert_epi16(lowest, wordAt(at[2]), 4);
        lowest = _mm_insert_epi16(lowest, wordAt(at[3]), 6);
        lowest = _mm_and_si128(lowest, cellMask);
        const __m128i bound =
            _mm_srai_epi32(_mm_sub_epi32(_mm_madd_epi16(lowest, scaleLow), lift), 11);
        const __m128i clearance = _mm_unpacklo_epi16(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(skips.groupClearance + group)), zero);
        // The highest top lies above the bound where 65535 - bound is more
        // than the clearance.
        const auto below = static_cast<std::uint32_t>(_mm_movemask_ps(
            _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_sub_epi32(whole16, bound), clearance))));
        // In at the top, so that every shift is by a constant (each 64-bit
        // shift by a variable takes several instructions on 32-bit x86).
        mayShow = mayShow >> 4 | std::uint64_t{below} << (kColumnGroups - 4);
        x = _mm_add_epi32(x, blockX);
        y = _mm_add_epi32(y, blockY);
    }
    return mayShow;
}

// The shades of columns column ... column + 3 on the last line drawn, which
// skipped their group.
__attribute__((noinline)) __m128i ShadesOnLastLine(const std::uint8_t* cells,
                                                   const GroupSkips& skips, int column) {
    __m128i level;
    __m128i shade;
    SampleFour(
        cells,
        LanePositions(WrapAdd(skips.lastX0, WrapTimes(skips.lastStepX, column)), skips.lastStepX),
        LanePositions(WrapAdd(skips.lastY0, WrapTimes(skips.lastStepY, column)), skips.lastStepY),
        SamplingOf(0, 0), level, shade);
    return shade;
}

void StoreShadesOnLastLine(const RenderTarget& target, const GroupSkips& skips, int group) {
    const auto* const cells = reinterpret_cast<const std::uint8_t*>(CornerCells(target.cornerMap));
    for (int column = 8 * group; column < 8 * group + 8; column += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target.columnShade + column),
                         ShadesOnLastLine(cells, skips, column));
    }
}

// The drawer, leaving out the groups of eight columns that skips proves
// hidden and keeping skips up to date.
__attribute__((noinline)) void DrawLine(const RenderTarget& target, GroupSkips& skips,
                                        MapPosition x0, MapPosition y0, std::int32_t stepX,
                                        std::int32_t stepY, std::int32_t eyeLevel,
                                        std::int32_t scale) {
    const auto* const cells = reinterpret_cast<const std::uint8_t*>(CornerCells(target.cornerMap));
    const std::uint64_t toSample =
        GroupsThatMayShow(target.cornerMap, skips, x0, y0, stepX, stepY, eyeLevel, scale);
    // As in the AVX2 lanes: first the samples of the line, free of branches
    // but for the groups left out, then occlusion and painting.
    alignas(16) std::int32_t levels[kScreenWidth];
    alignas(16) std::int32_t shades[kScreenWidth];
    {
        const LineSampling sampling = SamplingOf(eyeLevel, scale);
        const __m128i firstX = LanePositions(x0, stepX);
        const __m128i firstY = LanePositions(y0, stepY);
        const __m128i fourX = Splat(WrapTimes(stepX, 4));
        const __m128i fourY = Splat(WrapTimes(stepY, 4));
        for (int base = 0; base < kColumnGroups; base += 32) {
            for (auto rest = static_cast<std::uint32_t>(toSample >> base); rest != 0;
                 rest &= rest - 1) {
                const int column = 8 * (base + std::countr_zero(rest));
                const auto along = static_cast<std::uint32_t>(column);
                const __m128i x = _mm_add_epi32(firstX, Splat(WrapTimes(stepX, along)));
                const __m128i y = _mm_add_epi32(firstY, Splat(WrapTimes(stepY, along)));
                __m128i level;
                __m128i shd;
                SampleFour(cells, x, y, sampling, level, shd);
                _mm_store_si128(reinterpret_cast<__m128i*>(levels + column), level);
                _mm_store_si128(reinterpret_cast<__m128i*>(shades + column), shd);
                SampleFour(cells, _mm_add_epi32(x, fourX), _mm_add_epi32(y, fourY), sampling, level,
                           shd);
                _mm_store_si128(reinterpret_cast<__m128i*>(levels + column + 4), level);
                _mm_store_si128(reinterpret_cast<__m128i*>(shades + column + 4), shd);
            }
        }
    }

    const __m128i lastLevel = Splat(kLastLevel);
    const __m128i one = Splat(1);
    const __m128i unset = Splat(-1);
    const __m128i band = Splat(WrapTimes(target.paletteBase, 1u << 18));
    std::uint8_t* const levelZero = target.frameLast - 319;
    // Local copies: the stores through them could otherwise alias the target
    // and make every group read the pointers again.
    std::int32_t* const columnTop = target.columnTop;
    std::int32_t* const columnShade = target.columnShade;
    std::uint8_t* const scratch =
        target.columnScratch == nullptr ? nullptr : ColumnScratchCells(target.columnScratch);
    // The groups in two 32-bit words, whose operations take one instruction
    // each on 32-bit x86 too.
    for (int base = 0; base < kColumnGroups; base += 32) {
        const auto staleHere = static_cast<std::uint32_t>(skips.staleShades >> base);
        for (auto rest = static_cast<std::uint32_t>(toSample >> base); rest != 0;
             rest &= rest - 1) {
            const int bit = std::countr_zero(rest);
            const int group = base + bit;
            const bool stale = ((staleHere >> bit) & 1u) != 0;
            // The tops of both halves after this line, for the group's clearance.
            __m128i reached[2];
            bool shown = false;
            // Unrolled, the halves keep their values in registers; with eight
            // vector registers (32-bit x86) the loop as it stands came out
            // shorter.
#if defined(__x86_64__)
#pragma GCC unroll 2
#endif
            for (int half = 0; half < 2; ++half) {
                const int column = 8 * group + 4 * half;
                const __m128i level =
                    _mm_load_si128(reinterpret_cast<const __m128i*>(levels + column));
                const __m128i shd =
                    _mm_load_si128(reinterpret_cast<const __m128i*>(shades + column));
                auto* const topAt = reinterpret_cast<__m128i*>(columnTop + column);
                auto* const shadeAt = reinterpret_cast<__m128i*>(columnShade + column);
                const __m128i top = _mm_loadu_si128(topAt);
                __m128i held = _mm_loadu_si128(shadeAt);
                _mm_storeu_si128(shadeAt, shd);
                reached[half] = top;
                const __m128i visible = _mm_cmpgt_epi32(top, level);
                if (!Any(visible)) {
                    continue;
                }
                shown = true;
                if (stale) {
                    held = ShadesOnLastLine(cells, skips, column);
                }
                const __m128i from = Select(_mm_cmpeq_epi32(held, unset), shd, held);
                const __m128i step =
                    Divide(_mm_sub_epi32(shd, from), Max(_mm_sub_epi32(top, level), one));
                // top is at most 200, so at most one step separates it from level 199.
                const __m128i clamped = _mm_cmpgt_epi32(top, lastLevel);
                const __m128i first = Select(clamped, lastLevel, top);
                const __m128i colour =
                    _mm_add_epi32(_mm_add_epi32(from, _mm_and_si128(clamped, step)), band);
                const __m128i bottom = _mm_andnot_si128(_mm_srai_epi32(level, 31), level);
                reached[half] = Min(top, bottom);
                _mm_storeu_si128(topAt, reached[half]);
                if (Any(_mm_cmpgt_epi32(first, bottom))) {
                    if (scratch != nullptr) {
                        const __m128i laneCells = _mm_add_epi32(
                            Splat(kColumnScratchPad + kColumnScratchStride * column),
                            _mm_setr_epi32(0, kColumnScratchStride, 2 * kColumnScratchStride,
                                           3 * kColumnScratchStride));
                        PaintColumns(scratch, laneCells, first, Min(bottom, first), colour, step);
                    } else {
                        PaintSpans(levelZero + column, first, bottom, colour, step);
                    }
                }
            }
            if (shown) {
                // Tops are 0 ... 200: the highest of the eight as signed words.
                __m128i tops = _mm_packs_epi32(reached[0], reached[1]);
                tops = _mm_max_epi16(tops, _mm_shuffle_epi32(tops, 0x4E));
                tops = _mm_max_epi16(tops, _mm_shuffle_epi32(tops, 0xB1));
                tops = _mm_max_epi16(tops, _mm_shufflelo_epi16(tops, 0xB1));
                skips.groupClearance[group] =
                    static_cast<std::uint16_t>(65535 - (_mm_cvtsi128_si32(tops) & 0xFFFF));
            }
        }
    }
    EndGroupLine(skips, toSample, x0, y0, stepX, stepY);
}

void WriteColumnFrame(const RenderTarget& target) {
    const std::uint8_t* const cells = ColumnScratchCells(target.columnScratch) + kColumnScratchPad;
    // Buffer row 199 - l holds level l.
    std::uint8_t* const levelZero = target.frameLast - (kScreenWidth - 1);
    // Every level starts as background: the rounds below then cover only
    // the levels at or above the lowest top of their columns.
    const __m128i zero = _mm_setzero_si128();
    std::uint8_t* const frame = target.frameStart;
    for (int i = 0; i < kFrameBytes; i += 64) {
        auto* const at = reinterpret_cast<__m128i*>(frame + i);
        _mm_storeu_si128(at, zero);
        _mm_storeu_si128(at + 1, zero);
        _mm_storeu_si128(at + 2, zero);
        _mm_storeu_si128(at + 3, zero);
    }
    const __m128i flip = _mm_set1_epi8(-128);
    const __m128i one = _mm_set1_epi8(1);
    for (int column = 0; column < kScreenWidth; column += 16) {
        // The final tops of the sixteen columns as bytes (0 ... 200), top
        // bit flipped for signed compares.
        const auto* const tops = reinterpret_cast<const __m128i*>(target.columnTop + column);
        const __m128i words0 = _mm_packs_epi32(_mm_loadu_si128(tops), _mm_loadu_si128(tops + 1));
        const __m128i words1 =
            _mm_packs_epi32(_mm_loadu_si128(tops + 2), _mm_loadu_si128(tops + 3));
        const __m128i top = _mm_xor_si128(_mm_packus_epi16(words0, words1), flip);
        std::int32_t lowestTop = kLastLevel;
        for (int k = 0; k < 16; ++k) {
            lowestTop = std::min(lowestTop, target.columnTop[column + k]);
        }
        // Rounds of 16 levels from 183 ... 198 down, the last one at level 0
        // where it would start below (overlapping the one before).
        int low = kLastLevel;
        while (low > lowestTop) {
            low = std::max(low - 16, 0);
            const std::uint8_t* const levels = cells + kColumnScratchStride * column + low;
            __m128i quads[4][4];
            for (int i = 0; i < 4; ++i) {
                __m128i four[4];
                for (int k = 0; k < 4; ++k) {
                    four[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                        levels + kColumnScratchStride * (4 * i + k)));
                }
                QuadsOfFour(four, quads[i]);
            }
            // Levels below a column's top were never painted this frame and
            // become 0.
            __m128i level = _mm_xor_si128(_mm_set1_epi8(static_cast<char>(low)), flip);
            std::uint8_t* rowAt = levelZero - kScreenWidth * low + column;
            for (int j = 0; j < 4; ++j) {
                __m128i rows[4];
                LevelsOfQuad(quads[0][j], quads[1][j], quads[2][j], quads[3][j], rows);
                for (const __m128i& bytes : rows) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(rowAt),
                                     _mm_andnot_si128(_mm_cmpgt_epi8(top, level), bytes));
                    level = _mm_add_epi8(level, one);
                    rowAt -= kScreenWidth;
                }
            }
        }
    }
}

}  // namespace

// Wherever this file is built, the processor has SSE2.
extern const DrawPathFunctions kSse2DrawPath = {
    .path = DrawPath::kSse2,
    .runsHere = [] { return true; },
    .drawLine = DrawLine,
    .storeLastShades = StoreShadesOnLastLine,
    .finishFrame = WriteColumnFrame,
};

}  // namespace tv
