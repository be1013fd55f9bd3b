// The module against the frozen plain renderer, side by side in one run:
// every benchmark exists as NAME/module and NAME/baseline, and after the run
// a table gives each pair's ratio (baseline time / module time; the median
// when repeated). Frame/flight also runs the module on its slower draw paths.
//
//   build/bin/render_bench                      everything
//   build/bin/render_bench --benchmark_filter=Frame
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/scene.h"
#include "render/draw_path.h"

namespace tv::bench {
namespace {

// Each benchmark builds its own Scene from this seed, so both sides start from the same random
// sequence however the runs are filtered or ordered.
constexpr std::uint32_t kSeed = 20240611u;
const Side kSides[] = {Side::kModule, Side::kBaseline};
const CameraState kCameras[] = {CameraState::kLow, CameraState::kHigh, CameraState::kTurning};

void RenderOnly(benchmark::State& state, Side side, CameraState camera) {
    // Building the scene stays outside the timed loop. The low and high cameras then stand still,
    // while the turning one rotates a little before each frame.
    Scene scene(kSeed);
    scene.Place(camera);
    for (auto _ : state) {
        scene.Render(side);
        // Reading a pixel of the frame keeps the compiler from treating the drawing as unused
        // work.
        benchmark::DoNotOptimize(scene.Frame(side)[32000]);
    }
    state.SetItemsProcessed(state.iterations());
}

// The frame rate that counts: Render and Step, on a flight that glides and
// turns across the landscape.
void RenderAndStep(benchmark::State& state, Side side, DrawPath path) {
    Scene scene(kSeed);
    // The path matters to the module side alone, as baseline::Render has no choice of path.
    scene.UsePath(path);
    scene.Place(CameraState::kTurning);
    // Must follow Place, which sets speed and turn rate back to zero. A speed of 20000 is about
    // 0.31 of a cell per step in 16.16 units.
    scene.SetMotion(20000.0f, 0.004f);
    for (auto _ : state) {
        scene.Render(side);
        scene.Step(side, 0, 0);
        benchmark::DoNotOptimize(scene.Frame(side)[32000]);
    }
    state.SetItemsProcessed(state.iterations());
}

void StepOnly(benchmark::State& state, Side side) {
    Scene scene(kSeed);
    scene.Place(CameraState::kTurning);
    scene.SetMotion(20000.0f, 0.004f);
    for (auto _ : state) {
        // Small nonzero inputs exercise the input arithmetic: on the baseline side each step adds
        // 0.001 to the turn rate and takes 0.001 from the speed.
        scene.Step(side, 1, -1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BuildTerrainOnly(benchmark::State& state, Side side) {
    Scene scene(kSeed);
    // No camera is placed, since BuildTerrain does not depend on one. The random sequence runs on
    // between iterations, so successive landscapes differ.
    for (auto _ : state) {
        scene.BuildTerrain(side);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// Items are depth lines: 82 per iteration.
void DepthLinesOnly(benchmark::State& state, Side side, CameraState camera) {
    Scene scene(kSeed);
    // Required before DrawDepthLines, because Place computes the line end points that it draws.
    scene.Place(camera);
    for (auto _ : state) {
        // The timed work includes resetting the column buffers of both sides, whichever side is
        // drawn, so that cost is the same for each.
        scene.DrawDepthLines(side);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 82);
}

// The names matter beyond display: RatioReporter finds pairs by the "/baseline" ending and the
// text before it, so a renamed benchmark can drop out of the ratio table.
void RegisterAll() {
    for (const CameraState camera : kCameras) {
        for (const Side side : kSides) {
            benchmark::RegisterBenchmark(
                (std::string("Render/") + CameraName(camera) + "/" + SideName(side)).c_str(),
                RenderOnly, side, camera);
        }
    }
    for (const Side side : kSides) {
        benchmark::RegisterBenchmark((std::string("Frame/flight/") + SideName(side)).c_str(),
                                     RenderAndStep, side, FastestDrawPath());
    }
    // The module on each of its slower draw paths, for the record.
    for (const auto& [name, path] :
         {std::pair{"sse2", DrawPath::kSse2}, std::pair{"scalar", DrawPath::kScalar}}) {
        // The "module-" names still begin with "Frame/flight/", so each of these paths gets its
        // own ratio against the one baseline. A path the processor lacks is not registered.
        if (DrawPathSupported(path)) {
            benchmark::RegisterBenchmark((std::string("Frame/flight/module-") + name).c_str(),
                                         RenderAndStep, Side::kModule, path);
        }
    }
    for (const Side side : kSides) {
        benchmark::RegisterBenchmark((std::string("Step/") + SideName(side)).c_str(), StepOnly,
                                     side);
    }
    for (const Side side : kSides) {
        benchmark::RegisterBenchmark((std::string("BuildTerrain/") + SideName(side)).c_str(),
                                     BuildTerrainOnly, side);
    }
    for (const CameraState camera : kCameras) {
        for (const Side side : kSides) {
            benchmark::RegisterBenchmark(
                (std::string("DrawDepthLine/") + CameraName(camera) + "/" + SideName(side)).c_str(),
                DepthLinesOnly, side, camera);
        }
    }
}

// The console output as usual, then the ratio of each pair.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median counts; without, the one run.
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            // The run name carries no aggregate suffix, so a median and the repetitions behind it
            // share one key.
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[name] = run.GetAdjustedRealTime();
                // Remembering the name stops a later single run from overwriting the median.
                medians_.insert(name);
            } else if (run.run_type == Run::RT_Iteration && medians_.count(name) == 0) {
                times_[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Ratios wait until the end because the two halves of a pair are reported separately.
    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::string baselineSuffix = "/baseline";
        bool header = false;
        for (const auto& [name, plainTime] : times_) {
            // The length test comes first so that the subtraction below it cannot wrap around.
            if (name.size() <= baselineSuffix.size() ||
                name.compare(name.size() - baselineSuffix.size(), baselineSuffix.size(),
                             baselineSuffix) != 0) {
                continue;
            }
            // The + 1 keeps the slash: "Frame/flight/baseline" has 21 characters, and 21 - 9 + 1 =
            // 13 leaves "Frame/flight/". Without it, a longer name with the same beginning could
            // match.
            const std::string stem = name.substr(0, name.size() - baselineSuffix.size() + 1);
            for (const auto& [other, moduleTime] : times_) {
                // Leaves out the baseline itself, and times that cannot be divided by.
                if (other == name || other.compare(0, stem.size(), stem) != 0 ||
                    moduleTime <= 0.0) {
                    continue;
                }
                if (!header) {
                    std::printf("\n%-32s %14s %14s %8s\n", "module against baseline", "module",
                                "baseline", "ratio");
                    header = true;
                }
                // Above 1 the module is faster: 200 against 50 prints 4.00x.
                std::printf("%-32s %14.1f %14.1f %7.2fx\n", other.c_str(), moduleTime, plainTime,
                            plainTime / moduleTime);
            }
        }
    }

  private:
    // Real time per iteration, keyed by run name.
    std::map<std::string, double> times_;
    std::set<std::string> medians_;
};

}  // namespace
}  // namespace tv::bench

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv, so whatever remains is unrecognised and ends the
    // program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    tv::bench::RegisterAll();
    tv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
