// The host's own work on each frame: the palette conversion that the window
// does before showing a frame, and GIF encoding, one frame at a time, as a
// recording does, both on a frame of a real landscape; and video encoding of
// a turning, gliding flight, per format and size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/scene.h"
#include "output/byte_sink.h"
#include "output/gif_writer.h"
#include "output/video_writer.h"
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

// Two seconds of a turning, gliding flight: encoders see motion, as in a
// recording, not one frame over and over.
std::vector<std::vector<std::uint8_t>> FlightFrames() {
    tv::bench::Scene scene(20261222u);
    scene.Place(tv::bench::CameraState::kTurning);
    scene.SetMotion(0.5f, 0.004f);
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < 2 * flyover::kVideoFramesPerSecond; ++i) {
        scene.Render(tv::bench::Side::kModule);
        const std::uint8_t* frame = scene.Frame(tv::bench::Side::kModule);
        frames.emplace_back(frame, frame + 64000);
        scene.Step(tv::bench::Side::kModule, 0, 0);
    }
    return frames;
}

// One iteration encodes the whole flight, header to index, so that frames
// still in the encoders' pipelines count too. Wall-clock time: the encoders
// run threads of their own. items_per_second is frames encoded per second;
// bytes/s is the video's size per second of flight.
void VideoEncodeFrame(benchmark::State& state) {
    const std::vector<std::vector<std::uint8_t>> frames = FlightFrames();
    flyover::VideoSettings settings;
    settings.format = static_cast<flyover::VideoFormat>(state.range(0));
    settings.width = static_cast<int>(state.range(1));
    settings.height = settings.width * 3 / 4;
    std::size_t bytes = 0;
    const flyover::ByteSink counting{&bytes, [](void* context, const void*, std::size_t size) {
                                         *static_cast<std::size_t*>(context) += size;
                                         return true;
                                     }};
    std::string error;
    for (auto _ : state) {
        flyover::VideoWriter video;
        bool ok = video.Begin(counting, flyover::BuiltInPalette(), settings, error);
        for (std::size_t i = 0; ok && i < frames.size(); ++i) {
            ok = video.AddFrame(frames[i].data(), error);
        }
        if (!ok || !video.Finish(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const auto encoded =
        static_cast<double>(state.iterations()) * static_cast<double>(frames.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(encoded));
    state.counters["bytes/s"] =
        benchmark::Counter(static_cast<double>(bytes) * flyover::kVideoFramesPerSecond / encoded);
}
BENCHMARK(VideoEncodeFrame)
    ->ArgNames({"format", "width"})
    ->ArgsProduct({{static_cast<int>(flyover::VideoFormat::kMp4),
                    static_cast<int>(flyover::VideoFormat::kWebm),
                    static_cast<int>(flyover::VideoFormat::kMkv)},
                   {640, 1280}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
