// The depth-line drawer: the only code that writes pixels.
//
// Samples the landscape at 320 evenly spaced points from (x0, y0), one per
// screen column, projects each to a screen level around 100 with the depth's
// scale, and in each column paints only what lies beyond the level nearer
// lines have reached (columnTop), as a vertical gradient from the previous
// line's shade (columnShade) towards this one's. Writes only buffer rows
// 1 ... 199 (levels 0 ... 198). Integer arithmetic only (the AVX2 lanes take
// their gradient steps from a single-precision division of integers, exact
// for every operand they meet: render/gradient_step.h); no allocation.
//
// Whole frames on the SIMD lanes paint through a column-major scratch
// instead: column i's level l is byte kColumnScratchPad + l of the
// kColumnScratchStride bytes at ColumnScratchCells(scratch) + i * stride, so
// each span is one run of bytes, painted eight levels at a time. Below a
// span the eight-byte stores leave bytes that only later spans or the end of
// the frame look at: FinishColumnFrame then writes every byte of the frame,
// level l of column i from the scratch where l lies between the column's
// final columnTop and 198, and 0 elsewhere (level 199 and every level no
// line reached).
#pragma once

#include <cstdint>

#include "common/fixed_point.h"
#include "render/render_target.h"

namespace tv {

inline constexpr int kColumnScratchPad = 16;  // the lowest store of a span starts 8 below it
inline constexpr int kColumnScratchStride = 224;
// The cells start at the buffer's first 64-byte boundary, at most 63 bytes in.
inline constexpr int kColumnScratchBytes = kScreenWidth * kColumnScratchStride + 128;

inline std::uint8_t* ColumnScratchCells(std::uint8_t* scratch) {
    const auto address = reinterpret_cast<std::uintptr_t>(scratch);
    return scratch + ((std::uintptr_t{0} - address) & std::uintptr_t{63});
}

// What the SIMD lanes carry from one depth line of a whole frame to the
// next, where they leave unsampled the groups of eight columns (group g is
// columns 8g ... 8g + 7) whose every sample the height minima
// (terrain/corner_map.h) prove hidden: the highest columnTop of each group,
// kept as 65535 minus it (so that one instruction finds it, the lowest of
// eight such words); bit g of staleShades where group g's columnShade is not
// the last line's shade, because that line skipped it (the shade is sampled
// afresh where a later line shows something there; the lanes read the mask
// as two 32-bit words, shifted only by constants, which 32-bit x86 does
// without double shifts or calls); and that last line. The frame pass
// starts one per frame painted through the column scratch, and
// FinishColumnFrame brings the skipped groups' shades up to date.
//
// The AVX2 lanes also leave the spans a line set up to the next line's
// drawer, which paints them into the column scratch while the loads of its
// own proof are under way (FinishColumnFrame paints the last line's):
// per group its first and lowest levels, first colour and step, lane by
// lane.
inline constexpr int kColumnGroups = kScreenWidth / 8;
struct PendingSpans {
    alignas(32) std::int32_t lanes[kColumnGroups][4][8];
    std::uint8_t group[kColumnGroups];
    int count;
};
struct GroupSkips {
    alignas(16) std::uint16_t groupClearance[kColumnGroups];
    std::uint64_t staleShades;
    MapPosition lastX0;
    MapPosition lastY0;
    std::int32_t lastStepX;
    std::int32_t lastStepY;
    PendingSpans pending;
};

inline void StartGroupSkips(GroupSkips& skips) {
    for (std::uint16_t& clearance : skips.groupClearance) {
        clearance = 65535 - kScreenHeight;
    }
    skips.staleShades = 0;
    skips.lastX0 = skips.lastY0 = 0;
    skips.lastStepX = skips.lastStepY = 0;
    skips.pending.count = 0;
}

void DrawDepthLine(const RenderTarget& target, MapPosition x0, MapPosition y0, MapPosition x1,
                   MapPosition y1, std::int32_t eyeLevel, std::int32_t scale);

// Whether a frame of this target with this eye level paints through the
// column scratch: it has one and every depth line of the frame, whose scales
// lie between 0 and `largestScale`, takes the SSE2 or AVX2 lanes.
bool PaintsThroughColumns(const RenderTarget& target, std::int32_t eyeLevel,
                          std::int32_t largestScale);

// After the last depth line of a frame painted through the column scratch:
// writes all 64000 bytes of the frame as described above.
void FinishColumnFrame(const RenderTarget& target);

}  // namespace tv
