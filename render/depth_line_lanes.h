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
#pragma once

#include <cstdint>

#include "common/fixed_point.h"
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

void FinishColumnFrameAvx2(const RenderTarget& target);
void FinishColumnFrameSse2(const RenderTarget& target);
void FinishColumnFrameScalar(const RenderTarget& target);

}  // namespace tv
