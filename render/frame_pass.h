// The frame pass: one complete frame of the landscape.
//
// Clears the 64000-byte frame to 0 (the background), starts every column
// afresh (columnTop 200, columnShade -1), puts the eye 30 height units below
// the ground under the camera, and walks 82 depth lines (d = 0 ... 63, then
// 64, 66, ... 98 cells) inside a 90-degree field of view, handing each to the
// depth-line drawer from near to far. Finally replaces the shade-map cell at
// the fraction bytes of the camera position with one random draw. Never moves
// the camera.
#pragma once

#include "common/fixed_point.h"
#include "render/render_target.h"

namespace tv {

struct Camera {
    MapPosition posX;
    MapPosition posY;
    float heading;  // radians, single precision as stored by the view
};

void RenderFrame(const RenderTarget& target, const Camera& camera);

// The walk over depths: one cell apart up to 64 cells, two cells beyond.
inline constexpr int kFarthestDepth = 100;  // exclusive
constexpr int NextDepth(int d) {
    return d + d / 64 + 1;
}
// The projection factor of a depth.
constexpr int DepthScale(int d) {
    return 25600 / (d + 1);
}

// The end points of one depth line, as the frame pass computes them: dist =
// d * 65536 position units along heading -/+ the half field of view.
struct DepthLineEnds {
    MapPosition x0, y0, x1, y1;
};
DepthLineEnds DepthLineEndPoints(const Camera& camera, int depth);

}  // namespace tv
