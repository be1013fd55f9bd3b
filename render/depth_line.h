// The depth-line drawer: the only code that writes pixels.
//
// Samples the landscape at 320 evenly spaced points from (x0, y0), one per
// screen column, projects each to a screen level around 100 with the depth's
// scale, and in each column paints only what lies beyond the level nearer
// lines have reached (columnTop), as a vertical gradient from the previous
// line's shade (columnShade) towards this one's. Writes only buffer rows
// 1 ... 199 (levels 0 ... 198). Integer arithmetic only; no allocation.
#pragma once

#include <cstdint>

#include "common/fixed_point.h"
#include "render/render_target.h"

namespace tv {

void DrawDepthLine(const RenderTarget& target, MapPosition x0, MapPosition y0, MapPosition x1,
                   MapPosition y1, std::int32_t eyeLevel, std::int32_t scale);

}  // namespace tv
