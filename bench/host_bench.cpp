// The host's own work on each frame: the palette conversion that the window
// does before showing a frame, and GIF coding as a recording does it, on the
// frames of a gliding, turning flight over a real landscape (every frame
// differs from the one before, as in the demo flight).
//
// GifCode is the writer's coding of one frame on one thread; GifRecord the
// writer as a recording uses it, frames coded on `workers` threads and
// written in order. For comparison, GiflibWholeFrame codes whole frames with
// giflib as flyover did before, GiflibChangedRect only the changed rectangle
// (the benchmark's threads show how giflib would scale with one stream per
// thread), and Cgif runs libcgif with its frame differencing, where the
// build found it. VideoEncodeFrame encodes video of a turning, gliding
// flight, per format and size.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if FLYOVER_BENCH_CGIF
#include <cgif.h>
#endif

#include "bench/scene.h"
#include "files/byte_sink.h"
#include "output/gif_writer.h"
#include "output/video_writer.h"
#include "picture/frame_image.h"
#include "picture/palette.h"
#include "picture/palette_conversion.h"

namespace {

using Frames = std::vector<std::vector<std::uint8_t>>;

// The GIF's frames of 140 steps of a flight: 100 frames.
const Frames& FlightFrames() {
    static const Frames frames = [] {
        tv::bench::Scene scene(20261222u);
        scene.Place(tv::bench::CameraState::kTurning);
        scene.SetMotion(20000.0f, 0.004f);
        Frames out;
        for (int step = 0; step < 140; ++step) {
            scene.Render(tv::bench::Side::kModule);
            const std::uint8_t* frame = scene.Frame(tv::bench::Side::kModule);
            if (flyover::GifKeepsStep(step)) {
                out.emplace_back(frame, frame + tv::kFrameBytes);
            }
            scene.Step(tv::bench::Side::kModule, 0, 0);
        }
        return out;
    }();
    return frames;
}

flyover::ByteSink CountingSink(std::size_t& bytes) {
    return {&bytes, [](void* context, const void*, std::size_t size) {
                *static_cast<std::size_t*>(context) += size;
                return true;
            }};
}

void Report(benchmark::State& state, std::size_t bytes) {
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes/frame"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}

void PaletteConversion(benchmark::State& state) {
    const std::vector<std::uint8_t>& frame = FlightFrames()[0];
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

// The writer over the flight, again and again, with `workers` threads.
void RunWriter(benchmark::State& state, int scale, int workers) {
    const Frames& frames = FlightFrames();
    std::size_t bytes = 0;
    flyover::GifWriter gif(workers);
    std::string error;
    // Square blocks, as the figures in bench/README.md were taken.
    const flyover::PictureScale shape{scale, flyover::PictureShape::kExact};
    if (!gif.Begin(CountingSink(bytes), flyover::BuiltInPalette(), shape, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::size_t n = 0;
    for (auto _ : state) {
        gif.AddFrame(frames[n++ % frames.size()].data(), flyover::kGifFrameDelay, error);
    }
    gif.Finish(error);
    Report(state, bytes);
}

void GifCode(benchmark::State& state) {
    RunWriter(state, static_cast<int>(state.range(0)), 1);
}
BENCHMARK(GifCode)->ArgName("scale")->Arg(1)->Arg(2);

void GifRecord(benchmark::State& state) {
    RunWriter(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}
BENCHMARK(GifRecord)
    ->ArgNames({"scale", "workers"})
    ->ArgsProduct({{1, 2}, {2, 4, 8}})
    ->UseRealTime();

int GiflibCount(GifFileType* gif, const GifByteType*, int size) {
    *static_cast<std::size_t*>(gif->UserData) += static_cast<std::size_t>(size);
    return size;
}

// giflib, one stream per benchmark thread; `changedOnly` codes the
// rectangle that differs from the frame before instead of the whole frame.
void RunGiflib(benchmark::State& state, bool changedOnly) {
    const Frames& frames = FlightFrames();
    const int scale = static_cast<int>(state.range(0));
    std::size_t bytes = 0;
    int code = 0;
    GifFileType* gif = EGifOpen(&bytes, GiflibCount, &code);
    EGifSetGifVersion(gif, true);
    GifColorType colours[256] = {};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    EGifPutScreenDesc(gif, 320 * scale, 200 * scale, 8, 0, map);
    GifFreeMapObject(map);
    std::vector<GifPixelType> row(static_cast<std::size_t>(320 * scale));
    std::size_t n = 0;
    for (auto _ : state) {
        const std::uint8_t* frame = frames[n % frames.size()].data();
        const std::uint8_t* before = frames[(n + frames.size() - 1) % frames.size()].data();
        ++n;
        int left = 0;
        int right = 320;
        int top = 0;
        int bottom = 200;
        if (changedOnly) {
            left = 320;
            right = 0;
            top = 200;
            bottom = 0;
            for (int y = 0; y < 200; ++y) {
                const std::uint8_t* a = flyover::ImageRow(frame, y);
                const std::uint8_t* b = flyover::ImageRow(before, y);
                for (int x = 0; x < 320; ++x) {
                    if (a[x] != b[x]) {
                        left = x < left ? x : left;
                        right = x + 1 > right ? x + 1 : right;
                        top = y < top ? y : top;
                        bottom = y + 1;
                    }
                }
            }
            if (right <= left) {
                left = top = 0;
                right = bottom = 1;
            }
        }
        GraphicsControlBlock control{};
        control.DelayTime = flyover::kGifFrameDelay;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
        const int width = (right - left) * scale;
        EGifPutImageDesc(gif, left * scale, top * scale, width, (bottom - top) * scale, false,
                         nullptr);
        for (int y = top; y < bottom; ++y) {
            flyover::ScaledImageRow(frame, y, scale, row.data());
            for (int k = 0; k < scale; ++k) {
                EGifPutLine(gif, row.data() + left * scale, width);
            }
        }
    }
    EGifCloseFile(gif, &code);
    Report(state, bytes);
}

void GiflibWholeFrame(benchmark::State& state) {
    RunGiflib(state, false);
}
BENCHMARK(GiflibWholeFrame)->ArgName("scale")->Arg(1)->Arg(2);

void GiflibChangedRect(benchmark::State& state) {
    RunGiflib(state, true);
}
BENCHMARK(GiflibChangedRect)->ArgName("scale")->Arg(1)->Arg(2)->ThreadRange(1, 8)->UseRealTime();

#if FLYOVER_BENCH_CGIF
int CgifCount(void* context, const std::uint8_t*, std::size_t size) {
    *static_cast<std::size_t*>(context) += size;
    return CGIF_OK;
}

void Cgif(benchmark::State& state) {
    const Frames& frames = FlightFrames();
    const int scale = static_cast<int>(state.range(0));
    std::size_t bytes = 0;
    // Real colours: libcgif compares pixels by colour, not by index.
    std::vector<std::uint8_t> colours;
    for (const flyover::Rgb& c : flyover::BuiltInPalette()) {
        colours.insert(colours.end(), {c.r, c.g, c.b});
    }
    CGIF_Config config{};
    config.pGlobalPalette = colours.data();
    config.attrFlags = CGIF_ATTR_IS_ANIMATED;
    config.width = static_cast<std::uint16_t>(320 * scale);
    config.height = static_cast<std::uint16_t>(200 * scale);
    config.numGlobalPaletteEntries = 256;
    config.pWriteFn = CgifCount;
    config.pContext = &bytes;
    CGIF* gif = cgif_newgif(&config);
    // libcgif codes each frame when the next one comes, against the one
    // before: it keeps pointers to the last two pictures.
    std::vector<std::vector<std::uint8_t>> pictures(
        3, std::vector<std::uint8_t>(static_cast<std::size_t>(64000 * scale * scale)));
    const auto rowBytes = static_cast<std::size_t>(320 * scale);
    std::size_t n = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t>& picture = pictures[n % 3];
        const std::uint8_t* frame = frames[n++ % frames.size()].data();
        for (int y = 0; y < 200 * scale; ++y) {
            flyover::ScaledImageRow(frame, y / scale, scale, picture.data() + y * rowBytes);
        }
        CGIF_FrameConfig frameConfig{};
        frameConfig.pImageData = picture.data();
        frameConfig.delay = flyover::kGifFrameDelay;
        frameConfig.genFlags = CGIF_FRAME_GEN_USE_TRANSPARENCY | CGIF_FRAME_GEN_USE_DIFF_WINDOW;
        cgif_addframe(gif, &frameConfig);
    }
    cgif_close(gif);
    Report(state, bytes);
}
BENCHMARK(Cgif)->ArgName("scale")->Arg(1)->Arg(2);
#endif

// Two seconds of a turning, gliding flight: encoders see motion, as in a
// recording, not one frame over and over.
std::vector<std::vector<std::uint8_t>> VideoFlightFrames() {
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
    const std::vector<std::vector<std::uint8_t>> frames = VideoFlightFrames();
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
