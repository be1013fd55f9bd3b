// The depth-line drawer on eight AVX2 lanes: columns 8k ... 8k + 7 at once.
//
// A line is drawn in two sweeps, after a proof from the height minima of
// which groups cannot show anything; those are left out of both (GroupSkips
// in render/depth_line.h). The first sweep samples the other groups without
// a branch, so that the corner-map loads of neighbouring groups overlap: per
// sample one 16-byte load holds the four corners of both maps, and two
// rounds of 16-bit multiply-adds blend them, first along y, then along x
// (the blend is exact integer arithmetic, so its order does not change it);
// then the projection. The second sweep does occlusion: where any lane of a
// group is visible it divides out the gradient steps (one exact division of
// the eight lanes' integers) and paints the group's spans: in a whole frame
// into the column scratch, eight levels of all eight columns per round, each
// column's eight bytes one store; otherwise into the frame row by row, eight
// bytes a row.
// Compiled for AVX2 by attribute, so the rest of the module stays generic and
// its row of the draw paths runs only where the processor has AVX2; built
// only for x86.
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>

#include "render/depth_line.h"
#include "render/depth_line_lanes.h"
#include "render/draw_path.h"
#include "render/gradient_step.h"
#include "terrain/corner_map.h"

#define TV_AVX2 __attribute__((target("avx2")))

namespace tv {
namespace {

TV_AVX2 inline __m256i Splat(std::int32_t v) {
    return _mm256_set1_epi32(v);
}

// A value the compiler has to keep as it is: left to itself it builds
// splatted constants afresh inside the loops, three instructions each time,
// where a register or a memory operand costs nothing.
TV_AVX2 inline __m256i Kept(__m256i v) {
    __asm__("" : "+x"(v));
    return v;
}

TV_AVX2 inline __m256i Min(__m256i a, __m256i b) {
    return _mm256_min_epi32(a, b);
}

TV_AVX2 inline __m256i Max(__m256i a, __m256i b) {
    return _mm256_max_epi32(a, b);
}

// Truncating division lane by lane; den >= 1 in every lane. Where every
// |num| lies below 2^24, as the drawer's shade differences do, one
// single-precision division of the magnitudes, truncated, is exact for any
// divisor the lanes meet (FloatQuotient in render/gradient_step.h says why);
// otherwise one integer division per lane. It replaced a gather of stored
// reciprocals whose latency stood on the path from a group's occlusion to
// its painting.
TV_AVX2 __attribute__((noinline)) __m256i DivideLaneByLane(__m256i num, __m256i den) {
    alignas(32) std::int32_t n[8];
    alignas(32) std::int32_t d[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(n), num);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d), den);
    for (int lane = 0; lane < 8; ++lane) {
        n[lane] /= d[lane];
    }
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(n));
}

TV_AVX2 inline __m256i Divide(__m256i num, __m256i den) {
    const __m256i magnitude = _mm256_abs_epi32(num);
    // |num| >= 2^24 (INT32_MIN included, whose magnitude stays negative)
    // shows in the bits from 24 up.
    const __m256i outside = _mm256_srli_epi32(magnitude, 24);
    if (!_mm256_testz_si256(outside, outside)) {
        return DivideLaneByLane(num, den);
    }
    const __m256 quotient = _mm256_div_ps(_mm256_cvtepi32_ps(magnitude), _mm256_cvtepi32_ps(den));
    return _mm256_sign_epi32(_mm256_cvttps_epi32(quotient), num);
}

TV_AVX2 inline std::int32_t MaxLane(__m256i v) {
    __m128i m = _mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_max_epi32(m, _mm_shuffle_epi32(m, 0x4E));
    m = _mm_max_epi32(m, _mm_shuffle_epi32(m, 0xB1));
    return _mm_cvtsi128_si32(m);
}

TV_AVX2 inline std::int32_t MinLane(__m256i v) {
    __m128i m = _mm_min_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0x4E));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0xB1));
    return _mm_cvtsi128_si32(m);
}

// The corners of two samples, the corner-map cells at byte offsets a and b:
// sample a in the low half, sample b in the high one.
TV_AVX2 inline __m256i LoadCorners(const std::uint8_t* cells, std::uint32_t a, std::uint32_t b) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + a));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + b)), 1);
}

// Paints the spans of one group: in each lane the levels top - 1 down to
// bottom (none where bottom >= top), the first with colour, then one step
// per level. colour already carries the palette band in bits 18 and up.
TV_AVX2 void PaintSpans(std::uint8_t* groupLevelZero, __m256i top, __m256i bottom, __m256i colour,
                        __m256i step) {
    const __m256i hasSpan = _mm256_cmpgt_epi32(top, bottom);
    const std::int32_t highest = MaxLane(_mm256_and_si256(hasSpan, top)) - 1;
    const std::int32_t lowest = MinLane(_mm256_blendv_epi8(Splat(255), bottom, hasSpan));
    const __m256i byteOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i byteMask = Splat(0xFF);
    const __m256i one = Splat(1);
    // l lies in a lane's span when 0 <= l - bottom < top - bottom: one
    // signed compare once both sides have their top bit flipped.
    const __m256i flip = Splat(INT32_MIN);
    const __m256i length =
        _mm256_xor_si256(Max(_mm256_sub_epi32(top, bottom), _mm256_setzero_si256()), flip);
    __m256i distance = _mm256_xor_si256(_mm256_sub_epi32(Splat(highest), bottom), flip);
    // Each lane's shade at the highest level painted in the group; lanes
    // whose span starts lower reach their own first shade on the way down
    // (wrapping, since only in-span values matter).
    __m256i shade = _mm256_add_epi32(
        colour, _mm256_mullo_epi32(step, _mm256_sub_epi32(top, Splat(highest + 1))));
    // An offset rather than a moving address: the row after level 0 would
    // lie outside the frame buffer.
    std::ptrdiff_t offset = -kScreenWidth * static_cast<std::ptrdiff_t>(highest);
    for (std::int32_t rows = highest - lowest + 1; rows > 0; --rows) {
        std::uint8_t* const row = groupLevelZero + offset;
        const __m256i inSpan = _mm256_cmpgt_epi32(length, distance);
        // Words: four colours and four masks per half; bytes likewise; then
        // the eight colours and the eight masks side by side.
        const __m256i words =
            _mm256_packs_epi32(_mm256_srai_epi32(shade, 18), _mm256_and_si256(inSpan, byteMask));
        const __m256i bytes =
            _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), byteOrder);
        const __m128i packed = _mm256_castsi256_si128(bytes);
        const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row),
                         _mm_blendv_epi8(old, packed, _mm_unpackhi_epi64(packed, packed)));
        shade = _mm256_add_epi32(shade, step);
        distance = _mm256_sub_epi32(distance, one);
        offset += kScreenWidth;
    }
}

// The palette indices of shade and shade + step as words, the second one
// first (as a lane's store takes them), and shade two steps on.
TV_AVX2 inline __m256i NextTwoShades(__m256i& shade, __m256i step) {
    const __m256i earlier = _mm256_srai_epi32(shade, 18);
    shade = _mm256_add_epi32(shade, step);
    const __m256i later = _mm256_srai_epi32(shade, 18);
    shade = _mm256_add_epi32(shade, step);
    return _mm256_packs_epi32(later, earlier);
}

// Paints the spans of one group into the column scratch: in each lane the
// levels first - 1 down to low (none where low == first), the first with
// colour, then one step per level. A round computes eight levels of every
// lane and stores each lane's eight bytes at once, at the next eight levels
// down while its span lasts and otherwise just below low, where nothing is
// painted yet; most groups need one round. laneCells is the byte of level 0
// of each lane's column.
TV_AVX2 void PaintColumns(std::uint8_t* cells, __m256i laneCells, __m256i first, __m256i low,
                          __m256i colour, __m256i step, __m256i eight) {
    const __m256i lowest = _mm256_sub_epi32(_mm256_add_epi32(laneCells, low), eight);
    __m256i high = _mm256_sub_epi32(_mm256_add_epi32(laneCells, first), eight);
    // Per 128-bit half, bytes k0 l0-3, k1 l0-3, ... to each lane's four
    // bytes side by side.
    const __m256i lanesTogether =
        _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                         13, 2, 6, 10, 14, 3, 7, 11, 15);
    __m256i shade = colour;
    std::int32_t rounds = 1;
    const __m256i length = _mm256_sub_epi32(first, low);
    if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(length, eight))) != 0) {
        rounds = (MaxLane(length) + 7) / 8;
    }
    for (; rounds > 0; --rounds) {
        alignas(32) std::uint32_t at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), Max(high, lowest));
        // Level first - 1 - k takes colour + k * step; a lane's store holds
        // k = 7 ... 0 from its lowest byte up. One shade at a time, so that
        // few values are live at once (32-bit x86 has eight vector
        // registers).
        const __m256i w10 = NextTwoShades(shade, step);
        const __m256i w32 = NextTwoShades(shade, step);
        const __m256i lower = _mm256_shuffle_epi8(_mm256_packus_epi16(w32, w10), lanesTogether);
        const __m256i w54 = NextTwoShades(shade, step);
        const __m256i w76 = NextTwoShades(shade, step);
        const __m256i upper = _mm256_shuffle_epi8(_mm256_packus_epi16(w76, w54), lanesTogether);
        // Lanes 0, 1 | 4, 5 and 2, 3 | 6, 7, eight bytes each.
        const __m256i lanes0145 = _mm256_unpacklo_epi32(upper, lower);
        const __m256i lanes2367 = _mm256_unpackhi_epi32(upper, lower);
        const __m128i lanes01 = _mm256_castsi256_si128(lanes0145);
        const __m128i lanes45 = _mm256_extracti128_si256(lanes0145, 1);
        const __m128i lanes23 = _mm256_castsi256_si128(lanes2367);
        const __m128i lanes67 = _mm256_extracti128_si256(lanes2367, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cells + at[0]), lanes01);
        _mm_storeh_pi(reinterpret_cast<__m64*>(cells + at[1]), _mm_castsi128_ps(lanes01));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cells + at[2]), lanes23);
        _mm_storeh_pi(reinterpret_cast<__m64*>(cells + at[3]), _mm_castsi128_ps(lanes23));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cells + at[4]), lanes45);
        _mm_storeh_pi(reinterpret_cast<__m64*>(cells + at[5]), _mm_castsi128_ps(lanes45));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cells + at[6]), lanes67);
        _mm_storeh_pi(reinterpret_cast<__m64*>(cells + at[7]), _mm_castsi128_ps(lanes67));
        high = _mm256_sub_epi32(high, eight);
    }
}

// The byte transposition of sixteen columns in two steps, so that few
// values are live at once (32-bit x86 has eight vector registers). In each
// 128-bit half, column[k] holds sixteen levels of column 4i + k; quad[j]
// becomes the levels 4j ... 4j + 3 of those four columns, four bytes each.
TV_AVX2 inline void QuadsOfFour(const __m256i (&column)[4], __m256i (&quad)[4]) {
    // Levels 0 ... 7 (and 8 ... 15) of columns 0, 1 and of 2, 3, in pairs.
    const __m256i low01 = _mm256_unpacklo_epi8(column[0], column[1]);
    const __m256i low23 = _mm256_unpacklo_epi8(column[2], column[3]);
    const __m256i high01 = _mm256_unpackhi_epi8(column[0], column[1]);
    const __m256i high23 = _mm256_unpackhi_epi8(column[2], column[3]);
    quad[0] = _mm256_unpacklo_epi16(low01, low23);
    quad[1] = _mm256_unpackhi_epi16(low01, low23);
    quad[2] = _mm256_unpacklo_epi16(high01, high23);
    quad[3] = _mm256_unpackhi_epi16(high01, high23);
}

// From the same quad of levels of columns 0 ... 3, 4 ... 7, 8 ... 11 and
// 12 ... 15 to its four levels, sixteen columns each.
TV_AVX2 inline void LevelsOfQuad(__m256i a, __m256i b, __m256i c, __m256i d, __m256i (&level)[4]) {
    const __m256i ab01 = _mm256_unpacklo_epi32(a, b);  // levels 0, 1 of columns 0 ... 7
    const __m256i ab23 = _mm256_unpackhi_epi32(a, b);
    const __m256i cd01 = _mm256_unpacklo_epi32(c, d);  // and of columns 8 ... 15
    const __m256i cd23 = _mm256_unpackhi_epi32(c, d);
    level[0] = _mm256_unpacklo_epi64(ab01, cd01);
    level[1] = _mm256_unpackhi_epi64(ab01, cd01);
    level[2] = _mm256_unpacklo_epi64(ab23, cd23);
    level[3] = _mm256_unpackhi_epi64(ab23, cd23);
}

// What sampling a group takes of its line, splatted once per line.
struct LineSampling {
    __m256i whole;
    __m256i fractionTwice;
    __m256i byteMask16;
    __m256i cellBytesOf;
    __m256i shadeBias;
    __m256i scaleHigh;
    __m256i lift;
};

TV_AVX2 inline LineSampling SamplingOf(std::int32_t eyeLevel, std::int32_t scale) {
    return {
        _mm256_set1_epi16(256),
        _mm256_setr_epi8(1, -1, 1, -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1, 1, -1, 1, -1, 5,
                         -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1),
        _mm256_set1_epi16(0xFF),
        // Byte offset of cell (x, y): 16 * x + 4096 * y.
        Splat(16 * 256 << 16 | 16),
        // The corners come 128 low, so both blends come out 2^23 low: the
        // height's whole part 128 low, absorbed by the eye level.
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

// The levels and shades of the eight samples at (x, y), lane by lane.
TV_AVX2 inline void SampleGroup(const std::uint8_t* cells, __m256i x, __m256i y,
                                const LineSampling& k, __m256i& level, __m256i& shade) {
    // The weights as the two 16-bit halves of each lane, f the fraction byte
    // (bits 8 to 15) of the position: (256 - f, f) along x, (256, f) along y,
    // where the corner map holds each column's upper value and its lower
    // one's difference from it.
    const __m256i fxTwice = _mm256_shuffle_epi8(x, k.fractionTwice);
    const __m256i fyTwice = _mm256_shuffle_epi8(y, k.fractionTwice);
    const __m256i wx = _mm256_blend_epi16(_mm256_sub_epi16(k.whole, fxTwice), fxTwice, 0xAA);
    const __m256i wy = _mm256_blend_epi16(k.whole, fyTwice, 0xAA);
    // The cell's byte offset in the corner map, from the cell bytes (bits 16
    // to 23) of both positions.
    const __m256i cells16 =
        _mm256_and_si256(_mm256_blend_epi16(_mm256_srli_epi32(x, 16), y, 0xAA), k.byteMask16);
    const __m256i cell = _mm256_madd_epi16(cells16, k.cellBytesOf);

    // Plain loads beat the gather instructions here.
    alignas(32) std::uint32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), cell);
    // Along y first: per column of each cell the blends of heights and
    // shades (the blend is exact, so its order does not matter). Samples 0
    // and 4 share a register, as do 1 and 5, and so on.
    const __m256i y04 =
        _mm256_madd_epi16(LoadCorners(cells, at[0], at[4]), _mm256_shuffle_epi32(wy, 0x00));
    const __m256i y15 =
        _mm256_madd_epi16(LoadCorners(cells, at[1], at[5]), _mm256_shuffle_epi32(wy, 0x55));
    const __m256i y26 =
        _mm256_madd_epi16(LoadCorners(cells, at[2], at[6]), _mm256_shuffle_epi32(wy, 0xAA));
    const __m256i y37 =
        _mm256_madd_epi16(LoadCorners(cells, at[3], at[7]), _mm256_shuffle_epi32(wy, 0xFF));
    // Then along x: the words come as (left, right) of heights, then of
    // shades, per sample, as the weights pair up.
    const __m256 v0145 = _mm256_castsi256_ps(
        _mm256_madd_epi16(_mm256_packs_epi32(y04, y15), _mm256_unpacklo_epi32(wx, wx)));
    const __m256 v2367 = _mm256_castsi256_ps(
        _mm256_madd_epi16(_mm256_packs_epi32(y26, y37), _mm256_unpackhi_epi32(wx, wx)));
    const __m256i heightLow = _mm256_castps_si256(_mm256_shuffle_ps(v0145, v2367, 0x88));
    shade =
        _mm256_add_epi32(_mm256_castps_si256(_mm256_shuffle_ps(v0145, v2367, 0xDD)), k.shadeBias);
    level =
        _mm256_srai_epi32(_mm256_sub_epi32(_mm256_madd_epi16(heightLow, k.scaleHigh), k.lift), 11);
}

TV_AVX2 inline __m256i LanePositions(MapPosition first, std::int32_t step) {
    return _mm256_add_epi32(
        Splat(first), _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), Splat(step)));
}

// The groups of a line that may show anything: bit g clear where the
// lowest height under group g's samples projects at or above the group's
// highest columnTop, so that no sample of it lies below its column's top.
// The samples of a group lie within w x w cells from the corner nearest the
// line's start, w covering seven steps and a cell's fraction each way.
TV_AVX2 std::uint64_t GroupsThatMayShow(const std::int16_t* cornerMap, const GroupSkips& skips,
                                        MapPosition x0, MapPosition y0, std::int32_t stepX,
                                        std::int32_t stepY, std::int32_t eyeLevel,
                                        std::int32_t scale) {
    const int width = GroupWindowWidth(stepX, stepY);
    if (width > kMinimaLastWidth) {
        return kAllGroups;
    }
    const auto* const minima =
        reinterpret_cast<const int*>(HeightMinima(cornerMap, std::max(width, kMinimaFirstWidth)));
    // Each group's lowest corner is where its first or its last sample lies.
    __m256i x =
        LanePositions(WrapAdd(x0, stepX < 0 ? WrapTimes(stepX, 7) : 0), WrapTimes(stepX, 8));
    __m256i y =
        LanePositions(WrapAdd(y0, stepY < 0 ? WrapTimes(stepY, 7) : 0), WrapTimes(stepY, 8));
    const __m256i blockX = Splat(WrapTimes(stepX, 64));
    const __m256i blockY = Splat(WrapTimes(stepY, 64));
    const __m256i cellMask = Splat(0xFF);
    const __m256i rowMask = Splat(0xFF00);
    const __m256i scaleLow = Splat(scale);
    // ((h - eye) * scale >> 11) + 100 as (h * scale - lift) >> 11.
    const __m256i lift = Splat(eyeLevel * scale - (100 << 11));
    const __m256i whole16 = Splat(65535);
    std::uint64_t mayShow = 0;
    for (int group = 0; group < kColumnGroups; group += 8) {
        const __m256i index = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(x, 16), cellMask),
                                              _mm256_and_si256(_mm256_srli_epi32(y, 8), rowMask));
        const __m256i lowest = _mm256_and_si256(_mm256_i32gather_epi32(minima, index, 1), cellMask);
        const __m256i bound =
            _mm256_srai_epi32(_mm256_sub_epi32(_mm256_madd_epi16(lowest, scaleLow), lift), 11);
        const __m256i clearance = _mm256_cvtepu16_epi32(
            _mm_load_si128(reinterpret_cast<const __m128i*>(skips.groupClearance + group)));
        // The highest top lies above the bound where 65535 - bound is more
        // than the clearance.
        const auto below = static_cast<std::uint32_t>(_mm256_movemask_ps(
            _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_sub_epi32(whole16, bound), clearance))));
        mayShow |= std::uint64_t{below} << group;
        x = _mm256_add_epi32(x, blockX);
        y = _mm256_add_epi32(y, blockY);
    }
    return mayShow;
}

// Paints the spans a line left pending (PendingSpans in
// render/depth_line.h) into the column scratch.
TV_AVX2 void PaintPending(std::uint8_t* scratch, PendingSpans& pending) {
    const __m256i eight = Kept(Splat(8));
    const __m256i laneStride = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7) * kColumnScratchStride;
    for (int i = 0; i < pending.count; ++i) {
        const auto* const lanes = reinterpret_cast<const __m256i*>(pending.lanes[i]);
        const __m256i laneCells = _mm256_add_epi32(
            Splat(kColumnScratchPad + kColumnScratchStride * 8 * pending.group[i]), laneStride);
        PaintColumns(scratch, laneCells, _mm256_load_si256(lanes), _mm256_load_si256(lanes + 1),
                     _mm256_load_si256(lanes + 2), _mm256_load_si256(lanes + 3), eight);
    }
    pending.count = 0;
}

// The shades of group g's samples on the last line drawn, which skipped it.
TV_AVX2 __attribute__((noinline)) __m256i ShadesOnLastLine(const std::uint8_t* cells,
                                                           const GroupSkips& skips, int group) {
    const std::int32_t first = 8 * group;
    __m256i level;
    __m256i shade;
    SampleGroup(
        cells,
        LanePositions(WrapAdd(skips.lastX0, WrapTimes(skips.lastStepX, first)), skips.lastStepX),
        LanePositions(WrapAdd(skips.lastY0, WrapTimes(skips.lastStepY, first)), skips.lastStepY),
        SamplingOf(0, 0), level, shade);
    return shade;
}

// The drawer, leaving out the groups that skips proves hidden and keeping
// skips up to date.
TV_AVX2 __attribute__((noinline)) void DrawLine(const RenderTarget& target, GroupSkips& skips,
                                                MapPosition x0, MapPosition y0, std::int32_t stepX,
                                                std::int32_t stepY, std::int32_t eyeLevel,
                                                std::int32_t scale) {
    const auto* const cells = reinterpret_cast<const std::uint8_t*>(CornerCells(target.cornerMap));
    const __m256i zero = _mm256_setzero_si256();
    const std::uint64_t toSample =
        GroupsThatMayShow(target.cornerMap, skips, x0, y0, stepX, stepY, eyeLevel, scale);
    if (skips.pending.count != 0) {
        PaintPending(ColumnScratchCells(target.columnScratch), skips.pending);
    }

    // First the samples of the line, free of branches but for the groups
    // left out, so that the loads of neighbouring groups overlap; then
    // occlusion and painting.
    alignas(32) std::int32_t levels[kScreenWidth];
    alignas(32) std::int32_t shades[kScreenWidth];
    {
        const LineSampling sampling = SamplingOf(eyeLevel, scale);
        __m256i wordX = LanePositions(x0, stepX);
        __m256i wordY = LanePositions(y0, stepY);
        const __m256i groupX = Splat(WrapTimes(stepX, 8));
        const __m256i groupY = Splat(WrapTimes(stepY, 8));
        const __m256i nextWordX = Splat(WrapTimes(stepX, 256));
        const __m256i nextWordY = Splat(WrapTimes(stepY, 256));
        // The groups in two 32-bit words, whose operations take one
        // instruction each on 32-bit x86 too.
        for (int base = 0; base < kColumnGroups; base += 32) {
            __m256i x = wordX;
            __m256i y = wordY;
            int column = 8 * base;
            for (auto rest = static_cast<std::uint32_t>(toSample >> base); rest != 0; rest >>= 1) {
                if ((rest & 1u) != 0) {
                    __m256i level;
                    __m256i shd;
                    SampleGroup(cells, x, y, sampling, level, shd);
                    _mm256_store_si256(reinterpret_cast<__m256i*>(levels + column), level);
                    _mm256_store_si256(reinterpret_cast<__m256i*>(shades + column), shd);
                }
                x = _mm256_add_epi32(x, groupX);
                y = _mm256_add_epi32(y, groupY);
                column += 8;
            }
            wordX = _mm256_add_epi32(wordX, nextWordX);
            wordY = _mm256_add_epi32(wordY, nextWordY);
        }
    }

    const __m256i lastLevel = Kept(Splat(kLastLevel));
    const __m256i one = Kept(Splat(1));
    const __m256i unset = Kept(Splat(-1));
    const __m128i allOnes = _mm_set1_epi32(-1);
    const __m256i band = Splat(WrapTimes(target.paletteBase, 1u << 18));
    // Level 0 of column 0; level l of column i is 320 * l bytes before
    // this plus i.
    std::uint8_t* const levelZero = target.frameLast - 319;
    // Local copies: the stores through them could otherwise alias the target
    // and make every group read the pointers again.
    std::int32_t* const columnTop = target.columnTop;
    std::int32_t* const columnShade = target.columnShade;
    std::uint8_t* const scratch =
        target.columnScratch == nullptr ? nullptr : ColumnScratchCells(target.columnScratch);
    // Into the column scratch a line paints in a sweep of its own, after the
    // occlusion sweep has set up every group's spans: the set-up's long
    // chain (loads, the division, the first shade) then overlaps that of the
    // groups after it instead of waiting for the painting before it, and
    // the painting finds its operands ready. In a frame the sweep waits for
    // the next line, whose proof it overlaps; a line on its own paints at
    // its end.
    PendingSpans& pending = skips.pending;
    int jobCount = 0;
    for (int base = 0; base < kColumnGroups; base += 32) {
        const auto staleHere = static_cast<std::uint32_t>(skips.staleShades >> base);
        for (auto rest = static_cast<std::uint32_t>(toSample >> base); rest != 0;
             rest &= rest - 1) {
            const int bit = std::countr_zero(rest);
            const int group = base + bit;
            const int column = 8 * group;
            const __m256i level =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(levels + column));
            const __m256i shd =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(shades + column));
            auto* const topAt = reinterpret_cast<__m256i*>(columnTop + column);
            auto* const shadeAt = reinterpret_cast<__m256i*>(columnShade + column);
            const __m256i top = _mm256_loadu_si256(topAt);
            __m256i held = _mm256_loadu_si256(shadeAt);
            _mm256_storeu_si256(shadeAt, shd);
            // Hidden groups go through the same set-up, which leaves their
            // tops as they were: a branch on visibility, which follows the
            // landscape, would be mispredicted about one time in four.
            const int visible =
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(top, level)));
            if (((staleHere >> bit) & 1u) != 0 && visible != 0) {
                held = ShadesOnLastLine(cells, skips, group);
            }
            const __m256i from = _mm256_blendv_epi8(held, shd, _mm256_cmpeq_epi32(held, unset));
            const __m256i step =
                Divide(_mm256_sub_epi32(shd, from), Max(_mm256_sub_epi32(top, level), one));
            const __m256i first = Min(top, lastLevel);
            const __m256i colour = _mm256_add_epi32(
                _mm256_add_epi32(from, _mm256_mullo_epi32(step, _mm256_sub_epi32(top, first))),
                band);
            const __m256i bottom = Max(level, zero);
            const __m256i reached = Min(top, bottom);
            _mm256_storeu_si256(topAt, reached);
            // 65535 minus the highest top, as the lowest of 65535 minus each.
            const __m128i tops = _mm_packus_epi32(_mm256_castsi256_si128(reached),
                                                  _mm256_extracti128_si256(reached, 1));
            skips.groupClearance[group] = static_cast<std::uint16_t>(
                _mm_extract_epi16(_mm_minpos_epu16(_mm_xor_si128(tops, allOnes)), 0));
            const bool paints =
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(first, bottom))) != 0;
            if (scratch != nullptr) {
                auto* const job = reinterpret_cast<__m256i*>(pending.lanes[jobCount]);
                _mm256_store_si256(job, first);
                _mm256_store_si256(job + 1, Min(bottom, first));
                _mm256_store_si256(job + 2, colour);
                _mm256_store_si256(job + 3, step);
                pending.group[jobCount] = static_cast<std::uint8_t>(group);
                jobCount += paints ? 1 : 0;
            } else if (paints) {
                PaintSpans(levelZero + column, first, bottom, colour, step);
            }
        }
    }
    pending.count = jobCount;
    if (scratch != nullptr && &skips != target.skips) {
        PaintPending(scratch, pending);
    }
    EndGroupLine(skips, toSample, x0, y0, stepX, stepY);
}

TV_AVX2 void StoreShadesOnLastLine(const RenderTarget& target, const GroupSkips& skips, int group) {
    const auto* const cells = reinterpret_cast<const std::uint8_t*>(CornerCells(target.cornerMap));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target.columnShade + 8 * group),
                        ShadesOnLastLine(cells, skips, group));
}

TV_AVX2 void WriteColumnFrame(const RenderTarget& target) {
    // The spans that the frame's last line left pending go into the scratch
    // first.
    if (target.skips != nullptr) {
        PaintPending(ColumnScratchCells(target.columnScratch), target.skips->pending);
    }
    const std::uint8_t* const cells = ColumnScratchCells(target.columnScratch) + kColumnScratchPad;
    // Buffer row 199 - l holds level l.
    std::uint8_t* const levelZero = target.frameLast - (kScreenWidth - 1);
    // Every level starts as background: the rounds below then cover only
    // the levels at or above the lowest top of their columns.
    const __m256i zero = _mm256_setzero_si256();
    std::uint8_t* const frame = target.frameStart;
    for (int i = 0; i < kFrameBytes; i += 128) {
        auto* const at = reinterpret_cast<__m256i*>(frame + i);
        _mm256_storeu_si256(at, zero);
        _mm256_storeu_si256(at + 1, zero);
        _mm256_storeu_si256(at + 2, zero);
        _mm256_storeu_si256(at + 3, zero);
    }
    const __m256i flip = _mm256_set1_epi8(-128);
    const __m256i one = Kept(_mm256_set1_epi8(1));
    for (int column = 0; column < kScreenWidth; column += 16) {
        // The final tops of the sixteen columns as bytes (0 ... 200), top
        // bit flipped for signed compares, in both halves.
        const auto* const tops = reinterpret_cast<const __m128i*>(target.columnTop + column);
        const __m128i words0 = _mm_packs_epi32(_mm_loadu_si128(tops), _mm_loadu_si128(tops + 1));
        const __m128i words1 =
            _mm_packs_epi32(_mm_loadu_si128(tops + 2), _mm_loadu_si128(tops + 3));
        const __m128i topBytes = _mm_packus_epi16(words0, words1);
        const __m256i top = _mm256_xor_si256(_mm256_broadcastsi128_si256(topBytes), flip);
        std::int32_t lowestTop = kLastLevel;
        for (int k = 0; k < 16; ++k) {
            lowestTop = std::min(lowestTop, target.columnTop[column + k]);
        }
        // Rounds of 32 levels from 167 ... 198 down, the last one at level 0
        // where it would start below (overlapping the one before).
        int low = kLastLevel;
        while (low > lowestTop) {
            low = std::max(low - 32, 0);
            // In each half of quads[i][j], the levels low + 4j ... + 3 (high
            // half: low + 16 + 4j ...) of columns 4i ... 4i + 3.
            const std::uint8_t* const levels = cells + kColumnScratchStride * column + low;
            __m256i quads[4][4];
            for (int i = 0; i < 4; ++i) {
                __m256i four[4];
                for (int k = 0; k < 4; ++k) {
                    const std::uint8_t* const at = levels + kColumnScratchStride * (4 * i + k);
                    four[k] = _mm256_inserti128_si256(
                        _mm256_castsi128_si256(
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(at))),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)), 1);
                }
                QuadsOfFour(four, quads[i]);
            }
            // Levels low + l and low + 16 + l; those below a column's top
            // were never painted this frame and become 0.
            __m256i level = Kept(_mm256_xor_si256(
                _mm256_inserti128_si256(_mm256_set1_epi8(static_cast<char>(low)),
                                        _mm_set1_epi8(static_cast<char>(low + 16)), 1),
                flip));
            std::uint8_t* rowAt = levelZero - kScreenWidth * low + column;
            for (int j = 0; j < 4; ++j) {
                __m256i rows[4];
                LevelsOfQuad(quads[0][j], quads[1][j], quads[2][j], quads[3][j], rows);
                for (const __m256i& bytes : rows) {
                    const __m256i shown = _mm256_andnot_si256(_mm256_cmpgt_epi8(top, level), bytes);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(rowAt),
                                     _mm256_castsi256_si128(shown));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(rowAt - 16 * kScreenWidth),
                                     _mm256_extracti128_si256(shown, 1));
                    level = _mm256_add_epi8(level, one);
                    rowAt -= kScreenWidth;
                }
            }
        }
    }
}

// -1 until the processor has been asked. A plain variable, not a guarded
// static: the module takes no locks and is used from one thread.
int avx2Known = -1;

bool ProcessorHasAvx2() {
    if (avx2Known < 0) {
        __builtin_cpu_init();
        // The run-time library checks that the operating system saves the
        // wide registers before it reports AVX2.
        avx2Known = __builtin_cpu_supports("avx2") ? 1 : 0;
    }
    return avx2Known == 1;
}

}  // namespace

extern const DrawPathFunctions kAvx2DrawPath = {
    .path = DrawPath::kAvx2,
    .runsHere = ProcessorHasAvx2,
    .drawLine = DrawLine,
    .storeLastShades = StoreShadesOnLastLine,
    .finishFrame = WriteColumnFrame,
};

}  // namespace tv
