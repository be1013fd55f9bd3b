#include "jobs/bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "console/messages.h"
#include "files/byte_sink.h"
#include "flights/demo_flight.h"
#include "flights/flight_script.h"
#include "flights/flight_session.h"
#include "output/gif_writer.h"
#include "output/video_writer.h"
#include "picture/palette.h"
#include "picture/palette_conversion.h"

namespace flyover {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<FlightStep> DemoSteps() {
    std::vector<FlightStep> steps;
    FlightScriptReader reader;
    reader.OpenText(DemoFlightScript(), "the built-in demo flight");
    FlightStep step;
    std::string ignored;
    while (reader.Next(step, ignored) == FlightScriptReader::Status::kStep) {
        steps.push_back(step);
    }
    return steps;
}

double MedianMilliseconds(std::vector<std::int64_t> nanoseconds) {
    const std::size_t middle = nanoseconds.size() / 2;
    std::nth_element(nanoseconds.begin(), nanoseconds.begin() + static_cast<std::ptrdiff_t>(middle),
                     nanoseconds.end());
    double median = static_cast<double>(nanoseconds[middle]);
    if (nanoseconds.size() % 2 == 0) {
        const auto below = *std::max_element(
            nanoseconds.begin(), nanoseconds.begin() + static_cast<std::ptrdiff_t>(middle));
        median = (median + static_cast<double>(below)) / 2.0;
    }
    return median / 1e6;
}

// Takes every byte and keeps none: the encoder's cost without the disk's.
ByteSink DiscardingSink() {
    return {nullptr, [](void*, const void*, std::size_t) { return true; }};
}

std::int64_t Nanoseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
}

// One format at one size.
void PrintVideoCase(const std::vector<std::vector<std::uint8_t>>& frames,
                    const VideoFormatFacts& facts, int width) {
    VideoSettings settings;
    settings.format = facts.format;
    settings.width = width;
    settings.height = width * 3 / 4;
    std::size_t bytes = 0;
    const ByteSink counting{&bytes, [](void* context, const void*, std::size_t size) {
                                *static_cast<std::size_t*>(context) += size;
                                return true;
                            }};
    VideoWriter video;
    std::string error;
    const Clock::time_point begin = Clock::now();
    bool ok = video.Begin(counting, BuiltInPalette(), settings, error);
    for (std::size_t i = 0; ok && i < frames.size(); ++i) {
        ok = video.AddFrame(frames[i].data(), error);
    }
    if (!ok || !video.Finish(error)) {
        return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const double perFrame = seconds / static_cast<double>(frames.size());
    const double flightSeconds = static_cast<double>(frames.size()) / kVideoFramesPerSecond;
    std::printf(
        "  video %-4s %4dx%-4d %7.4f ms per frame (%4.0f frames per second), %6.1f KB per "
        "second of flight\n",
        facts.name, settings.width, settings.height, perFrame * 1e3,
        perFrame > 0.0 ? 1.0 / perFrame : 0.0, static_cast<double>(bytes) / 1000.0 / flightSeconds);
}

// Encoders keep frames in flight on threads of their own, so a video's cost
// per frame is the wall-clock time of the whole file, header to index, over
// its frames; its size is given per second of flight. Prints nothing where
// this build has no video output.
void PrintVideoEncoding(const std::vector<std::vector<std::uint8_t>>& frames) {
    for (const VideoFormatFacts& facts : kVideoFormats) {
        for (const int width : {640, 1280}) {
            PrintVideoCase(frames, facts, width);
        }
    }
}

// The module alone, on a flight of its own: the host's work between frames
// (a GIF coder especially) would otherwise evict the maps from the caches and
// charge Render for reading them back.
void TimeModule(FlightSession& session, const std::vector<FlightStep>& steps,
                std::vector<std::int64_t>& render, std::vector<std::int64_t>& renderStep) {
    for (std::size_t i = 0; i < render.size(); ++i) {
        const Clock::time_point t0 = Clock::now();
        session.Render();
        const Clock::time_point t1 = Clock::now();
        session.Step(steps[i % steps.size()]);
        const Clock::time_point t2 = Clock::now();
        render[i] = Nanoseconds(t0, t1);
        renderStep[i] = Nanoseconds(t0, t2);
    }
}

// What the host does with a frame besides asking for it: the window's
// conversion to true colour, and a GIF recording's encoding (empty where
// this build has no image writers); the whole run's seconds; and the first
// ten seconds' frames (the whole demo flight), for the video encoders.
struct HostWork {
    std::vector<std::int64_t> convert;
    std::vector<std::int64_t> encode;
    double seconds = 0.0;
    std::vector<std::vector<std::uint8_t>> videoFrames;
};

// The same frames again, from the same seed, with the host's work.
void TimeHostWork(FlightSession& again, const std::vector<FlightStep>& steps, std::size_t count,
                  HostWork& work) {
    std::string error;
    const ArgbPalette argb = ToArgbPalette(BuiltInPalette());
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(tv::kFrameBytes));
    const std::size_t videoFrameCount =
        std::min<std::size_t>(count, static_cast<std::size_t>(kDemoFrames));
    // One worker: the coding's own cost per frame, on this thread. Builds
    // without the image writers (the Windows one) have a GifWriter whose
    // Begin fails: they print no GIF figure.
    GifWriter gif(1);
    const bool gifOpen = gif.Begin(DiscardingSink(), BuiltInPalette(), PictureScale{}, error);
    work.convert.resize(count);
    work.encode.resize(gifOpen ? count : 0);
    const Clock::time_point begin = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        again.Render();
        again.Step(steps[i % steps.size()]);
        const Clock::time_point t2 = Clock::now();
        ConvertFrameToArgb(again.frame(), argb, pixels.data(),
                           tv::kScreenWidth * sizeof(std::uint32_t));
        const Clock::time_point t3 = Clock::now();
        if (gifOpen) {
            gif.AddFrame(again.frame(), kGifFrameDelay, error);
            work.encode[i] = Nanoseconds(t3, Clock::now());
        }
        work.convert[i] = Nanoseconds(t2, t3);
        if (i < videoFrameCount) {
            work.videoFrames.emplace_back(again.frame(), again.frame() + tv::kFrameBytes);
        }
    }
    work.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (gifOpen) {
        gif.Finish(error);
    }
}

}  // namespace

int RunBench(const BenchOptions& options) {
    std::string error;
    FlightSession session;
    if (!session.Open(options.modulePath, options.seed, error)) {
        PrintMessage(error);
        return 2;
    }
    const std::vector<FlightStep> steps = DemoSteps();
    const auto count = static_cast<std::size_t>(options.frames);
    std::vector<std::int64_t> render(count);
    std::vector<std::int64_t> renderStep(count);
    TimeModule(session, steps, render, renderStep);
    FlightSession again;
    if (!again.Open(options.modulePath, session.seed(), error)) {
        PrintMessage(error);
        return 2;
    }
    HostWork work;
    TimeHostWork(again, steps, count, work);

    const double renderMs = MedianMilliseconds(render);
    const double renderStepMs = MedianMilliseconds(renderStep);
    std::printf("flyover bench: %lld frames of the demo flight, seed %lu\n",
                static_cast<long long>(options.frames), static_cast<unsigned long>(session.seed()));
    std::printf("  Render         median %8.4f ms per frame\n", renderMs);
    std::printf("  Render + Step  median %8.4f ms per frame\n", renderStepMs);
    std::printf(
        "  frames per second: %.0f (from the median Render + Step; %.0f over the whole run,\n"
        "  host work included)\n",
        renderStepMs > 0.0 ? 1000.0 / renderStepMs : 0.0,
        work.seconds > 0.0 ? static_cast<double>(options.frames) / work.seconds : 0.0);
    std::printf("  palette to ARGB median %8.4f ms per frame\n", MedianMilliseconds(work.convert));
    if (!work.encode.empty()) {
        std::printf("  GIF encoding   median %8.4f ms per frame\n",
                    MedianMilliseconds(work.encode));
    }
    PrintVideoEncoding(work.videoFrames);
    return 0;
}

}  // namespace flyover
