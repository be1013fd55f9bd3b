// The depth-line drawer on SIMD lanes: the same work as the scalar drawer in
// render/depth_line.cpp, on 4 (SSE2) or 8 (AVX2) neighbouring columns at a
// time, sampling through the corner map. Each lane path is a row of the
// table of draw paths (render/draw_path.h), whose line drawer DrawDepthLine
// calls only after checking what the lanes assume:
//   - target.cornerMap is in step with the maps;
//   - every columnTop value lies in 0 ... 200 (the drawer's own invariant);
//   - FitsLanes(eyeLevel, scale): height minus eye level and the scale fit
//     16-bit lanes, as every depth line of a frame does (|eye level| < 256,
//     scale <= 25600).
// stepX and stepY are the per-column steps, already divided. With a column
// scratch in the target the lanes paint there (render/depth_line.h).
//
// Both lanes leave out the groups of eight columns that the height minima
// prove hidden (GroupSkips in render/depth_line.h) and share the bookkeeping
// of that below.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/fixed_point.h"
#include "render/depth_line.h"
#include "render/render_target.h"

namespace tv {

constexpr bool FitsLanes(std::int32_t eyeLevel, std::int32_t scale) {
    return eyeLevel >= -32000 && eyeLevel <= 32000 && scale >= 0 && scale <= 32767;
}

// v * k wrapping modulo 2^32, as positions along a line do.
constexpr std::int32_t WrapTimes(std::int32_t v, std::uint32_t k) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) * k);
}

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

}  // namespace tv
