// Draw paths: the ways the depth-line drawer can do its work, which all give
// the same bytes.
//
// kScalar works one column at a time from the maps themselves and runs
// everywhere. kSse2 and kAvx2 work on 4 and 8 neighbouring columns at once
// in SIMD lanes and read the corner map (terrain/corner_map.h); kSse2 runs on
// every x86 processor this module is built for (its 32-bit build assumes
// SSE2), kAvx2 only where the processor reports AVX2, which is asked at run
// time. A view draws with FastestDrawPath(); tests force each path in turn.
#pragma once

#include <cstdint>

namespace tv {

enum class DrawPath : std::int32_t {
    kScalar = 0,
    kSse2 = 1,
    kAvx2 = 2,
};

// Whether this build and this processor can run the path.
bool DrawPathSupported(DrawPath path);

// The fastest supported path. The processor is asked once and the answer
// kept; called on the module's one thread.
DrawPath FastestDrawPath();

// The path itself when supported, otherwise the fastest supported one below it.
DrawPath SupportedDrawPath(DrawPath wanted);

}  // namespace tv
