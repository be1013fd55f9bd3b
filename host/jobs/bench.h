// Headless benchmark of the module through its plug-in boundary, and of the
// host's own per-frame work.
//
// RunBench loads the module as the recorder does, flies the built-in demo
// flight (repeated as needed) over seed `seed` (default kBenchSeed, the demo's
// seed 1, so that runs compare) for `frames` frames, times every frame's Render
// and Render + Step on a steady clock, and prints to stdout the median of
// each per frame and the frames per second that the median Render + Step
// allows; then the host's work per frame: palette conversion, GIF encoding,
// and, where the build has video output, the wall-clock cost per frame and
// the bytes per second of encoding the flight's first ten seconds (the whole
// demo flight) into each video format at 640 x 480 and 1280 x 960. Before
// them, the machine (processor, cores, system) and the draw path the module
// takes on it. With `json`, the same figures as one JSON object instead
// (field names in bench.cpp's PrintJson). A progress bar on stderr while it
// runs (console/progress_bar.h: a terminal only, not under --quiet). Exit
// code 0, or 2 when the module cannot be loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "flights/demo_flight.h"

namespace flyover {

// The landscape bench flies unless told otherwise: always the same one.
inline constexpr std::uint32_t kBenchSeed = kDemoSeed;

struct BenchOptions {
    std::optional<std::uint32_t> seed;  // nullopt: kBenchSeed
    std::int64_t frames = 700;
    std::optional<std::string> modulePath;
    bool json = false;   // the figures as JSON
    bool quiet = false;  // no progress bar
};

inline constexpr std::int64_t kMaxBenchFrames = 1000000;

int RunBench(const BenchOptions& options);

}  // namespace flyover
