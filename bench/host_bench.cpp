// The host's own work on each frame: the palette conversion that the window
// does before showing a frame, and GIF encoding, one frame at a time, as a
// recording does. Both run on a frame of a real landscape.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/scene.h"
#include "output/byte_sink.h"
#include "output/gif_writer.h"
#include "palette/palette.h"
#include "palette/palette_conversion.h"

namespace {

std::vector<std::uint8_t> LandscapeFrame() {
    tv::bench::Scene scene(20261222u);
    scene.Place(tv::bench::CameraState::kLow);
    scene.Render(tv::bench::Side::kModule);
    const std::uint8_t* frame = scene.Frame(tv::bench::Side::kModule);
    return {frame, frame + 64000};
}

void PaletteConversion(benchmark::State& state) {
    const std::vector<std::uint8_t> frame = LandscapeFrame();
    const flyover::ArgbPalette argb = flyover::ToArgbPalette(flyover::BuiltInPalette());
    std::vector<std::uint32_t> pixels(320 * 200);
    for (auto _ : state) {
        flyover::ConvertFrameToArgb(frame.data(), argb, pixels.data(), 320 * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PaletteConversion);

void GifEncodeFrame(benchmark::State& state) {
    const std::vector<std::uint8_t> frame = LandscapeFrame();
    std::size_t bytes = 0;
    const flyover::ByteSink counting{&bytes, [](void* context, const void*, std::size_t size) {
                                         *static_cast<std::size_t*>(context) += size;
                                         return true;
                                     }};
    flyover::GifWriter gif;
    std::string error;
    const flyover::PictureScale scale{static_cast<int>(state.range(0))};
    if (!gif.Begin(counting, flyover::BuiltInPalette(), scale, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        gif.AddFrame(frame.data(), flyover::kGifFrameDelay, error);
    }
    gif.Finish(error);
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes/frame"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(GifEncodeFrame)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
