// The depth-line drawer on SIMD lanes: the same work as the scalar drawer in
// render/depth_line.cpp, on 4 (SSE2) or 8 (AVX2) neighbouring columns at a
// time, sampling through the corner map. Called only by DrawDepthLine, which
// picks the path and checks what the lanes assume:
//   - target.cornerMap is in step with the maps;
//   - every columnTop value lies in 0 ... 200 (the drawer's own invariant);
//   - FitsLanes(eyeLevel, scale): height minus eye level and the scale fit
//     16-bit lanes, as every depth line of a frame does (|eye level| < 256,
//     scale <= 25600).
// stepX and stepY are the per-column steps, already divided. With a column
// scratch in the target the lanes paint there (render/depth_line.h);
// FinishColumnFrameAvx2 and FinishColumnFrameSse2 are FinishColumnFrame on
// them, FinishColumnFrameScalar the same one byte at a time.
//
// Both lanes leave out the groups of eight columns that the height minima
// prove hidden (GroupSkips in render/depth_line.h) and share the bookkeeping
// of that below.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "common/fixed_point.h"
#include "render/depth_line.h"
#include "render/render_target.h"

namespace tv {

constexpr bool FitsLanes(std::int32_t eyeLevel, std::int32_t scale) {
    return eyeLevel >= -32000 && eyeLevel <= 32000 && scale >= 0 && scale <= 32767;
}

void DrawDepthLineSse2(const RenderTarget& target, MapPosition x0, MapPosition y0,
                       std::int32_t stepX, std::int32_t stepY, std::int32_t eyeLevel,
                       std::int32_t scale);

void DrawDepthLineAvx2(const RenderTarget& target, MapPosition x0, MapPosition y0,
                       std::int32_t stepX, std::int32_t stepY, std::int32_t eyeLevel,
                       std::int32_t scale);

inline constexpr std::uint64_t kAllGroups = (std::uint64_t{1} << kColumnGroups) - 1;

// The width of the square of cells, from the corner nearest the line's
// start, that holds every corner the eight samples of a group blend: seven
// steps and a cell's fraction each way. Above kMinimaLastWidth no minima
// table covers it and every group is sampled.
inline int GroupWindowWidth(std::int32_t stepX, std::int32_t stepY) {
    const auto magnitude = [](std::int32_t v) {
        return v < 0 ? std::uint32_t{0} - static_cast<std::uint32_t>(v)
                     : static_cast<std::uint32_t>(v);
    };
    // |step| < 2^23, so seven of them and a fraction fit.
    const std::uint32_t reach = 7 * std::max(magnitude(stepX), magnitude(stepY));
    return 2 + static_cast<int>((reach + 65535) >> 16);
}

// What a line leaves for the next: the groups it did not sample hold a
// shade older than its own.
inline void EndGroupLine(GroupSkips& skips, std::uint64_t sampled, MapPosition x0, MapPosition y0,
                         std::int32_t stepX, std::int32_t stepY) {
    skips.staleShades = kAllGroups & ~sampled;
    skips.lastX0 = x0;
    skips.lastY0 = y0;
    skips.lastStepX = stepX;
    skips.lastStepY = stepY;
}

// Writes into columnShade the eight shades of group `group` on the last line
// of skips, one lane path's sampler.
using StoreLastShades = void (*)(const RenderTarget& target, const GroupSkips& skips, int group);

// The shades of the groups the last line skipped, into columnShade.
inline void SettleShades(const RenderTarget& target, GroupSkips& skips, StoreLastShades store) {
    for (int base = 0; base < kColumnGroups; base += 32) {
        for (auto rest = static_cast<std::uint32_t>(skips.staleShades >> base); rest != 0;
             rest &= rest - 1) {
            store(target, skips, base + std::countr_zero(rest));
        }
    }
    skips.staleShades = 0;
}

// One lane path's drawer of a line that carries skips from line to line.
using DrawSkippingLine = void (*)(const RenderTarget& target, GroupSkips& skips, MapPosition x0,
                                  MapPosition y0, std::int32_t stepX, std::int32_t stepY,
                                  std::int32_t eyeLevel, std::int32_t scale);

// A line of a frame carries on with the frame's skips. A line on its own
// takes a fresh state, which assumes no more than the drawer's invariant (no
// top above 200), and the shades of the groups it skips are sampled before
// it returns.
inline void DrawLineOfTarget(const RenderTarget& target, DrawSkippingLine draw,
                             StoreLastShades store, MapPosition x0, MapPosition y0,
                             std::int32_t stepX, std::int32_t stepY, std::int32_t eyeLevel,
                             std::int32_t scale) {
    if (target.skips != nullptr) {
        draw(target, *target.skips, x0, y0, stepX, stepY, eyeLevel, scale);
        return;
    }
    GroupSkips line{};
    StartGroupSkips(line);
    draw(target, line, x0, y0, stepX, stepY, eyeLevel, scale);
    SettleShades(target, line, store);
}

void FinishColumnFrameAvx2(const RenderTarget& target);
void FinishColumnFrameSse2(const RenderTarget& target);
void FinishColumnFrameScalar(const RenderTarget& target);

}  // namespace tv
