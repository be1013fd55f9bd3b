#include "render/draw_path.h"

namespace tv {
namespace {

// -1 until the processor has been asked. A plain variable, not a guarded
// static: the module takes no locks and is used from one thread.
int avx2Known = -1;

bool ProcessorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    if (avx2Known < 0) {
        __builtin_cpu_init();
        // The run-time library checks that the operating system saves the
        // wide registers before it reports AVX2.
        avx2Known = __builtin_cpu_supports("avx2") ? 1 : 0;
    }
    return avx2Known == 1;
#else
    return false;
#endif
}

}  // namespace

bool DrawPathSupported(DrawPath path) {
#if defined(__SSE2__)
    constexpr bool kHasSse2 = true;
#else
    constexpr bool kHasSse2 = false;
#endif
    switch (path) {
        case DrawPath::kScalar:
            return true;
        case DrawPath::kSse2:
            return kHasSse2;
        case DrawPath::kAvx2:
            return kHasSse2 && ProcessorHasAvx2();
    }
    return false;
}

DrawPath FastestDrawPath() {
    return SupportedDrawPath(DrawPath::kAvx2);
}

DrawPath SupportedDrawPath(DrawPath wanted) {
    if (wanted == DrawPath::kAvx2 && !DrawPathSupported(DrawPath::kAvx2)) {
        wanted = DrawPath::kSse2;
    }
    if (wanted == DrawPath::kSse2 && !DrawPathSupported(DrawPath::kSse2)) {
        wanted = DrawPath::kScalar;
    }
    if (wanted != DrawPath::kSse2 && wanted != DrawPath::kAvx2) {
        wanted = DrawPath::kScalar;
    }
    return wanted;
}

}  // namespace tv
