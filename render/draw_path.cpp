#include "render/draw_path.h"

// kSimdDrawPaths: the rows of the SIMD paths this core compiles, fastest
// first, as module/CMakeLists.txt writes them for it from its list of paths.
#include "simd_draw_paths.h"

namespace tv {

// The table: the SIMD rows, then the scalar row, which every build has and
// every processor runs.
const DrawPathFunctions& DrawPathFunctionsOf(DrawPath wanted) {
    for (const DrawPathFunctions* row : kSimdDrawPaths) {
        if (row->path <= wanted && row->runsHere()) {
            return *row;
        }
    }
    return kScalarDrawPath;
}

DrawPath SupportedDrawPath(DrawPath wanted) {
    return DrawPathFunctionsOf(wanted).path;
}

bool DrawPathSupported(DrawPath path) {
    return SupportedDrawPath(path) == path;
}

DrawPath FastestDrawPath() {
    return SupportedDrawPath(DrawPath::kAvx2);
}

}  // namespace tv
