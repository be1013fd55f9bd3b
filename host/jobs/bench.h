// Headless benchmark of the module through its plug-in boundary, and of the
// host's own per-frame work.
//
// RunBench loads the module as the recorder does, flies the built-in demo
// flight (repeated as needed) for `frames` frames, times every frame's Render
// and Render + Step on a steady clock, and prints to stdout the median of
// each per frame and the frames per second that the median Render + Step
// allows; then the host's work per frame: palette conversion, GIF encoding,
// and, where the build has video output, the wall-clock cost per frame and
// the bytes per second of encoding the flight's first ten seconds (the whole
// demo flight) into each video format at 640 x 480 and 1280 x 960. Exit code
// 0, or 2 when the module cannot be loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace flyover {

struct BenchOptions {
    std::optional<std::uint32_t> seed;  // nullopt: the real clock
    std::int64_t frames = 700;
    std::optional<std::string> modulePath;
    bool quiet = false;  // changes nothing: bench prints only its figures
};

inline constexpr std::int64_t kMaxBenchFrames = 1000000;

int RunBench(const BenchOptions& options);

}  // namespace flyover
