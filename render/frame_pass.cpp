#include "render/frame_pass.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/random.h"
#include "common/trig.h"
#include "render/depth_line.h"
#include "terrain/corner_map.h"
#include "terrain/map_sampling.h"

namespace tv {
namespace {

constexpr float kHalfFieldOfView = 0.7853982f;
constexpr std::int32_t kEyeClearance = 30;

// The sines and cosines of the two edges of the view. The angles do not
// depend on the depth, so one frame needs only these four.
struct ViewEdges {
    double cosLeft, sinLeft, cosRight, sinRight;
};

ViewEdges EdgesOf(float heading) {
    const double left = static_cast<double>(heading) - static_cast<double>(kHalfFieldOfView);
    const double right = static_cast<double>(heading) + static_cast<double>(kHalfFieldOfView);
    return {Cosine(left), Sine(left), Cosine(right), Sine(right)};
}

// Each step rounds to a double on its own: the product with the distance,
// then the sum with the position. The build disables contraction, so none of
// these fuses.
MapPosition EndCoordinate(double dist, double trig, MapPosition pos) {
    const double along = dist * trig;
    const double sum = along + static_cast<double>(pos);
    return PositionFromDouble(sum);
}

DepthLineEnds EndsAt(const ViewEdges& edges, const Camera& camera, int depth) {
    const double dist = static_cast<double>(depth) * 65536.0;
    return {EndCoordinate(dist, edges.cosLeft, camera.posX),
            EndCoordinate(dist, edges.sinLeft, camera.posY),
            EndCoordinate(dist, edges.cosRight, camera.posX),
            EndCoordinate(dist, edges.sinRight, camera.posY)};
}

void ClearFrame(std::uint8_t* frame) {
#if defined(__SSE2__)
    // Wide stores rather than memset, whose string instruction costs one
    // count per byte under instruction counters and gains nothing here.
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < kFrameBytes; i += 64) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + i), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + i + 16), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + i + 32), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + i + 48), zero);
    }
#else
    std::memset(frame, 0, kFrameBytes);
#endif
}

}  // namespace

DepthLineEnds DepthLineEndPoints(const Camera& camera, int depth) {
    return EndsAt(EdgesOf(camera.heading), camera, depth);
}

void RenderFrame(const RenderTarget& target, const Camera& camera) {
    const std::int32_t eyeLevel =
        SampleHeight(target.heightMap, camera.posX, camera.posY) - kEyeClearance;
    // Painted through the drawer's column scratch, the frame is written whole
    // at the end, background included; otherwise it is cleared first.
    RenderTarget lines = target;
    const bool throughColumns = PaintsThroughColumns(target, eyeLevel, DepthScale(0));
    GroupSkips skips{};
    if (throughColumns) {
        StartGroupSkips(skips);
        lines.skips = &skips;
    } else {
        lines.columnScratch = nullptr;
        lines.skips = nullptr;
        ClearFrame(target.frameStart);
    }
    for (int i = 0; i < kScreenWidth; ++i) {
        target.columnTop[i] = kScreenHeight;
        target.columnShade[i] = -1;
    }
    const ViewEdges edges = EdgesOf(camera.heading);
    for (int d = 0; d < kFarthestDepth; d = NextDepth(d)) {
        const DepthLineEnds ends = EndsAt(edges, camera, d);
        DrawDepthLine(lines, ends.x0, ends.y0, ends.x1, ends.y1, eyeLevel, DepthScale(d));
    }
    if (throughColumns) {
        FinishColumnFrame(lines);
    }
    const std::int32_t r = NextRandom();
    WriteShadeCell(target.shadeMap, target.cornerMap, FractionOf(camera.posX),
                   FractionOf(camera.posY), static_cast<std::uint8_t>(r % 256));
}

}  // namespace tv
