#include "render/frame_pass.h"

#include <cstring>

#include "common/random.h"
#include "common/trig.h"
#include "render/depth_line.h"
#include "terrain/map_sampling.h"

namespace tv {
namespace {

constexpr float kHalfFieldOfView = 0.7853982f;
constexpr std::int32_t kEyeClearance = 30;

// Each step rounds to a double on its own: the angle from two floats, the
// product with the distance, the sum with the position. The build disables
// contraction, so none of these fuses.
MapPosition EndCoordinate(double dist, double trig, MapPosition pos) {
    const double along = dist * trig;
    const double sum = along + static_cast<double>(pos);
    return PositionFromDouble(sum);
}

}  // namespace

DepthLineEnds DepthLineEndPoints(const Camera& camera, int depth) {
    const double left = static_cast<double>(camera.heading) - static_cast<double>(kHalfFieldOfView);
    const double right =
        static_cast<double>(camera.heading) + static_cast<double>(kHalfFieldOfView);
    const double dist = static_cast<double>(depth) * 65536.0;
    return {EndCoordinate(dist, Cosine(left), camera.posX),
            EndCoordinate(dist, Sine(left), camera.posY),
            EndCoordinate(dist, Cosine(right), camera.posX),
            EndCoordinate(dist, Sine(right), camera.posY)};
}

void RenderFrame(const RenderTarget& target, const Camera& camera) {
    std::memset(target.frameStart, 0, 64000);
    for (int i = 0; i < 320; ++i) {
        target.columnTop[i] = 200;
        target.columnShade[i] = -1;
    }
    const std::int32_t eyeLevel =
        SampleHeight(target.heightMap, camera.posX, camera.posY) - kEyeClearance;
    for (int d = 0; d < kFarthestDepth; d = NextDepth(d)) {
        const std::int32_t scale = DepthScale(d);
        const DepthLineEnds ends = DepthLineEndPoints(camera, d);
        DrawDepthLine(target, ends.x0, ends.y0, ends.x1, ends.y1, eyeLevel, scale);
    }
    const std::int32_t r = NextRandom();
    target.shadeMap[FractionOf(camera.posY) * 256 + FractionOf(camera.posX)] =
        static_cast<std::uint8_t>(r % 256);
}

}  // namespace tv
