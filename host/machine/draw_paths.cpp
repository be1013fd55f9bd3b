#include <string_view>

#include "machine/machine.h"

#if !defined(FLYOVER_DRAW_PATHS)
#error \
    "FLYOVER_DRAW_PATHS must list the module's SIMD draw paths, fastest first, each followed by a comma"
#endif

namespace flyover {
namespace {

// As the module asks: SSE2 is assumed by every x86 build, AVX2 is asked of
// the processor at run time.
#if defined(__i386__) || defined(__x86_64__)
bool ProcessorRuns(std::string_view path) {
    if (path == "avx2") {
        return __builtin_cpu_supports("avx2") != 0;
    }
    return true;
}
#else
bool ProcessorRuns(std::string_view path) {
    return path == "scalar";
}
#endif

}  // namespace

std::vector<DrawPathFact> BuiltDrawPaths() {
    // Null-terminated: a build may have no SIMD path.
    static const char* const kSimd[] = {FLYOVER_DRAW_PATHS nullptr};
    std::vector<DrawPathFact> paths;
    for (const char* const* path = kSimd; *path != nullptr; ++path) {
        paths.push_back({*path, ProcessorRuns(*path)});
    }
    paths.push_back({"scalar", true});
    return paths;
}

const char* DrawPathTaken() {
    for (const DrawPathFact& path : BuiltDrawPaths()) {
        if (path.runsHere) {
            return path.name;
        }
    }
    return "scalar";
}

}  // namespace flyover
