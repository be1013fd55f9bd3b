// A tiny driver for counting instructions under callgrind: runs one workload
// of one side a given number of times inside CountedWork, which
// count_instructions.sh tells callgrind to collect alone, so that setup and
// landscape search are left out.
//
//   frame_driver module|baseline flight|low|high|turning|step|terrain COUNT [PATH]
//
// flight is Render + Step on a gliding, turning flight; low, high and turning
// are Render alone on those camera states; step is Step alone; terrain is
// BuildTerrain. PATH (scalar, sse2 or avx2) forces the module's draw path;
// without it the module draws as it would for a host, on the fastest path.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/scene.h"
#include "render/draw_path.h"

namespace {

enum class Work { kFlight, kRender, kStep, kTerrain };

}  // namespace

extern "C" __attribute__((noinline)) void CountedWork(tv::bench::Scene* scene, tv::bench::Side side,
                                                      Work work, long count) {
    for (long i = 0; i < count; ++i) {
        switch (work) {
            case Work::kFlight:
                scene->Render(side);
                scene->Step(side, 0, 0);
                break;
            case Work::kRender:
                scene->Render(side);
                break;
            case Work::kStep:
                scene->Step(side, 1, -1);
                break;
            case Work::kTerrain:
                scene->BuildTerrain(side);
                break;
        }
    }
}

int main(int argc, char** argv) {
    using tv::bench::CameraState;
    using tv::bench::Side;
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: %s module|baseline flight|low|high|turning|step|terrain COUNT "
                     "[scalar|sse2|avx2]\n",
                     argv[0]);
        return 2;
    }
    const Side side = std::strcmp(argv[1], "baseline") == 0 ? Side::kBaseline : Side::kModule;
    const char* name = argv[2];
    const long count = std::strtol(argv[3], nullptr, 10);
    tv::bench::Scene scene(20240611u);
    if (argc == 5) {
        const char* path = argv[4];
        const tv::DrawPath wanted = std::strcmp(path, "avx2") == 0   ? tv::DrawPath::kAvx2
                                    : std::strcmp(path, "sse2") == 0 ? tv::DrawPath::kSse2
                                                                     : tv::DrawPath::kScalar;
        if (!tv::DrawPathSupported(wanted)) {
            std::fprintf(stderr, "%s: this processor cannot draw on the %s path\n", argv[0], path);
            return 2;
        }
        scene.UsePath(wanted);
    }
    Work work = Work::kRender;
    if (std::strcmp(name, "flight") == 0 || std::strcmp(name, "step") == 0) {
        scene.Place(CameraState::kTurning);
        scene.SetMotion(20000.0f, 0.004f);
        work = name[0] == 'f' ? Work::kFlight : Work::kStep;
    } else if (std::strcmp(name, "low") == 0) {
        scene.Place(CameraState::kLow);
    } else if (std::strcmp(name, "high") == 0) {
        scene.Place(CameraState::kHigh);
    } else if (std::strcmp(name, "turning") == 0) {
        scene.Place(CameraState::kTurning);
    } else if (std::strcmp(name, "terrain") == 0) {
        work = Work::kTerrain;
    } else {
        std::fprintf(stderr, "%s: unknown workload %s\n", argv[0], name);
        return 2;
    }
    CountedWork(&scene, side, work, count);
    std::printf("%u\n", static_cast<unsigned>(scene.Frame(side)[32000]));
    return 0;
}
