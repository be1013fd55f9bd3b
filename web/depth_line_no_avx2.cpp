// The SIMD build's stand-in for the AVX2 lanes. That build compiles the SSE2
// lanes to WebAssembly SIMD, so the drawer's dispatch is built with its x86
// cases, but WebAssembly has no 256-bit vectors and the draw paths never pick
// AVX2 off x86. Should it ever be asked for, the SSE2 lanes give the same
// bytes, and the column scratch's write-out is the byte-wise one.
#include "render/depth_line_lanes.h"

namespace tv {

void DrawDepthLineAvx2(const RenderTarget& target, MapPosition x0, MapPosition y0,
                       std::int32_t stepX, std::int32_t stepY, std::int32_t eyeLevel,
                       std::int32_t scale) {
    DrawDepthLineSse2(target, x0, y0, stepX, stepY, eyeLevel, scale);
}

void FinishColumnFrameAvx2(const RenderTarget& target) {
    FinishColumnFrameScalar(target);
}

}  // namespace tv
