// Draw paths: the ways the depth-line drawer can do its work, which all give
// the same bytes.
//
// kScalar works one column at a time from the maps themselves and runs
// everywhere. kSse2 and kAvx2 work on 4 and 8 neighbouring columns at once
// in SIMD lanes and read the corner map (terrain/corner_map.h); kSse2 runs
// wherever it is built (every x86 build assumes SSE2; the page's SIMD build
// compiles it to WebAssembly SIMD), kAvx2 only where the processor reports
// AVX2, which is asked at run time. A view draws with FastestDrawPath(); tests
// force each path in turn.
//
// Each path is one row of DrawPathFunctions, defined beside its code
// (render/depth_line.cpp, render/depth_line_sse2.cpp, ...). Which rows a
// build has is decided by which sources it compiles (TV_DRAW_PATHS in
// module/CMakeLists.txt); render/draw_path.cpp holds the table of them and
// answers every question about paths from it.
#pragma once

#include <cstdint>

#include "common/fixed_point.h"

namespace tv {

enum class DrawPath : std::int32_t {
    kScalar = 0,
    kSse2 = 1,
    kAvx2 = 2,
};

struct RenderTarget;
struct GroupSkips;

// One path's part of the drawer (render/depth_line.h has the column scratch
// and GroupSkips). drawLine draws one depth line, its steps already divided,
// leaving out the groups of eight columns that skips proves hidden and
// bringing skips up to date; storeLastShades writes into columnShade the
// shades of group `group` on skips' last line; finishFrame writes all 64000
// bytes of the frame from the column scratch, once every shade is settled.
struct DrawPathFunctions {
    DrawPath path;
    bool (*runsHere)();
    void (*drawLine)(const RenderTarget& target, GroupSkips& skips, MapPosition x0, MapPosition y0,
                     std::int32_t stepX, std::int32_t stepY, std::int32_t eyeLevel,
                     std::int32_t scale);
    void (*storeLastShades)(const RenderTarget& target, const GroupSkips& skips, int group);
    void (*finishFrame)(const RenderTarget& target);
};

// The rows; only those of the paths a build compiles exist.
extern const DrawPathFunctions kScalarDrawPath;
extern const DrawPathFunctions kSse2DrawPath;
extern const DrawPathFunctions kAvx2DrawPath;

// Whether this build and this processor can run the path.
bool DrawPathSupported(DrawPath path);

// The fastest supported path. The processor is asked once and the answer
// kept; called on the module's one thread.
DrawPath FastestDrawPath();

// The path itself when supported, otherwise the fastest supported one below it.
DrawPath SupportedDrawPath(DrawPath wanted);

// The row of SupportedDrawPath(wanted).
const DrawPathFunctions& DrawPathFunctionsOf(DrawPath wanted);

}  // namespace tv
