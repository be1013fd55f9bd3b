#include "jobs/bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/messages.h"
#include "console/progress_bar.h"
#include "files/byte_sink.h"
#include "flights/demo_flight.h"
#include "flights/flight_script.h"
#include "flights/flight_session.h"
#include "machine/machine.h"
#include "output/gif_writer.h"
#include "output/video_writer.h"
#include "picture/palette.h"
#include "picture/palette_conversion.h"

namespace flyover {
namespace {

#if !defined(FLYOVER_VERSION)
#error "FLYOVER_VERSION must be the project's version"
#endif

using Clock = std::chrono::steady_clock;

constexpr bool kVideoOutput = FLYOVER_VIDEO_OUTPUT != 0;

// The sizes each video format is timed at.
constexpr int kVideoWidths[] = {640, 1280};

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

// One video format at one size: the wall-clock cost per frame of the whole
// file, header to index, and its bytes per second of flight.
struct VideoFigure {
    const VideoFormatFacts* facts;
    int width;
    int height;
    double msPerFrame;
    double framesPerSecond;
    double kilobytesPerFlightSecond;
};

// False where this build has no video output (or the encoder fails).
bool TimeVideoCase(const std::vector<std::vector<std::uint8_t>>& frames,
                   const VideoFormatFacts& facts, int width, ProgressBar& progress,
                   std::int64_t& done, VideoFigure& figure) {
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
        progress.Update(++done);
    }
    if (!ok || !video.Finish(error)) {
        return false;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const double perFrame = seconds / static_cast<double>(frames.size());
    const double flightSeconds = static_cast<double>(frames.size()) / kVideoFramesPerSecond;
    figure = {&facts,
              settings.width,
              settings.height,
              perFrame * 1e3,
              perFrame > 0.0 ? 1.0 / perFrame : 0.0,
              static_cast<double>(bytes) / 1000.0 / flightSeconds};
    return true;
}

// Encoders keep frames in flight on threads of their own, so a video's cost
// per frame is that of the whole file over its frames. Nothing where this
// build has no video output.
std::vector<VideoFigure> TimeVideoEncoding(const std::vector<std::vector<std::uint8_t>>& frames,
                                           ProgressBar& progress, std::int64_t& done) {
    std::vector<VideoFigure> figures;
    for (const VideoFormatFacts& facts : kVideoFormats) {
        for (const int width : kVideoWidths) {
            VideoFigure figure{};
            if (TimeVideoCase(frames, facts, width, progress, done, figure)) {
                figures.push_back(figure);
            }
        }
    }
    return figures;
}

// The module alone, on a flight of its own: the host's work between frames
// (a GIF coder especially) would otherwise evict the maps from the caches and
// charge Render for reading them back.
void TimeModule(FlightSession& session, const std::vector<FlightStep>& steps,
                std::vector<std::int64_t>& render, std::vector<std::int64_t>& renderStep,
                ProgressBar& progress, std::int64_t& done) {
    for (std::size_t i = 0; i < render.size(); ++i) {
        const Clock::time_point t0 = Clock::now();
        session.Render();
        const Clock::time_point t1 = Clock::now();
        session.Step(steps[i % steps.size()]);
        const Clock::time_point t2 = Clock::now();
        render[i] = Nanoseconds(t0, t1);
        renderStep[i] = Nanoseconds(t0, t2);
        progress.Update(++done);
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
                  HostWork& work, ProgressBar& progress, std::int64_t& done) {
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
        progress.Update(++done);
    }
    work.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (gifOpen) {
        gif.Finish(error);
    }
}

// Every figure of a run, for the text and the JSON alike.
struct BenchFigures {
    std::int64_t frames = 0;
    std::uint32_t seed = 0;
    double renderMs = 0.0;
    double renderStepMs = 0.0;
    double medianFramesPerSecond = 0.0;
    double runFramesPerSecond = 0.0;
    double convertMs = 0.0;
    std::optional<double> gifMs;  // none without the image writers
    std::vector<VideoFigure> video;
};

// "AMD EPYC 7B13 64-Core Processor, 15 cores, Debian GNU/Linux 12 (bookworm), ...".
std::string MachineLine(const MachineFacts& machine) {
    std::string line = machine.processor.empty() ? "an unknown processor" : machine.processor;
    if (machine.cores > 0) {
        line.append(", ").append(CountOf(machine.cores, "core"));
    }
    if (!machine.system.empty()) {
        line.append(", ").append(machine.system);
    }
    return line;
}

void PrintText(const BenchFigures& f, const MachineFacts& machine) {
    std::printf("flyover bench: %lld frames of the demo flight, seed %lu\n",
                static_cast<long long>(f.frames), static_cast<unsigned long>(f.seed));
    std::printf("  machine: %s\n", MachineLine(machine).c_str());
    std::printf("  draw path: %s\n", DrawPathTaken());
    std::printf("  Render         median %8.4f ms per frame\n", f.renderMs);
    std::printf("  Render + Step  median %8.4f ms per frame\n", f.renderStepMs);
    std::printf(
        "  frames per second: %.0f (from the median Render + Step; %.0f over the whole run,\n"
        "  host work included)\n",
        f.medianFramesPerSecond, f.runFramesPerSecond);
    std::printf("  palette to ARGB median %8.4f ms per frame\n", f.convertMs);
    if (f.gifMs) {
        std::printf("  GIF encoding   median %8.4f ms per frame\n", *f.gifMs);
    }
    for (const VideoFigure& v : f.video) {
        std::printf(
            "  video %-4s %4dx%-4d %7.4f ms per frame (%4.0f frames per second), %6.1f KB per "
            "second of flight\n",
            v.facts->name, v.width, v.height, v.msPerFrame, v.framesPerSecond,
            v.kilobytesPerFlightSecond);
    }
}

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text) {
    std::string out(1, '"');
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out.append(1, '\\').append(1, c);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out.append(escaped);
        } else {
            out.append(1, c);
        }
    }
    return out.append(1, '"');
}

// One JSON object on stdout, for scripts: every figure of the text, the
// machine and the draw paths. Milliseconds per frame, frames per second,
// kilobytes (1000 bytes) per second of flight.
void PrintJson(const BenchFigures& f, const MachineFacts& machine) {
    std::string paths;
    for (const DrawPathFact& path : BuiltDrawPaths()) {
        paths.append(paths.empty() ? "" : ", ");
        paths.append("{\"name\": ").append(JsonString(path.name));
        paths.append(", \"runsHere\": ").append(path.runsHere ? "true" : "false").append("}");
    }
    std::printf("{\n  \"flyover\": %s,\n", JsonString(FLYOVER_VERSION).c_str());
    std::printf("  \"frames\": %lld,\n  \"seed\": %lu,\n", static_cast<long long>(f.frames),
                static_cast<unsigned long>(f.seed));
    std::printf("  \"machine\": {\"processor\": %s, \"cores\": %u, \"system\": %s},\n",
                JsonString(machine.processor).c_str(), machine.cores,
                JsonString(machine.system).c_str());
    std::printf("  \"drawPath\": %s,\n  \"drawPaths\": [%s],\n",
                JsonString(DrawPathTaken()).c_str(), paths.c_str());
    std::printf("  \"renderMs\": %.6f,\n  \"renderStepMs\": %.6f,\n", f.renderMs, f.renderStepMs);
    std::printf("  \"framesPerSecond\": %.3f,\n  \"wholeRunFramesPerSecond\": %.3f,\n",
                f.medianFramesPerSecond, f.runFramesPerSecond);
    std::printf("  \"paletteToArgbMs\": %.6f,\n", f.convertMs);
    if (f.gifMs) {
        std::printf("  \"gifEncodingMs\": %.6f,\n", *f.gifMs);
    } else {
        std::printf("  \"gifEncodingMs\": null,\n");
    }
    std::printf("  \"video\": [");
    for (std::size_t i = 0; i < f.video.size(); ++i) {
        const VideoFigure& v = f.video[i];
        std::printf(
            "%s\n    {\"format\": %s, \"width\": %d, \"height\": %d, \"msPerFrame\": %.6f, "
            "\"framesPerSecond\": %.3f, \"kilobytesPerFlightSecond\": %.3f}",
            i == 0 ? "" : ",", JsonString(v.facts->extension).c_str(), v.width, v.height,
            v.msPerFrame, v.framesPerSecond, v.kilobytesPerFlightSecond);
    }
    std::printf("%s]\n}\n", f.video.empty() ? "" : "\n  ");
}

// The frames each part of the run takes, for the progress bar.
std::int64_t BenchWork(std::int64_t frames) {
    const std::int64_t video =
        std::min<std::int64_t>(frames, kDemoFrames) *
        (kVideoOutput
             ? static_cast<std::int64_t>(std::size(kVideoFormats) * std::size(kVideoWidths))
             : 0);
    return 2 * frames + video;
}

}  // namespace

int RunBench(const BenchOptions& options) {
    std::string error;
    FlightSession session;
    const std::uint32_t seed = options.seed.value_or(kBenchSeed);
    if (!session.Open(options.modulePath, seed, error)) {
        PrintMessage(error);
        return 2;
    }
    const std::vector<FlightStep> steps = DemoSteps();
    const auto count = static_cast<std::size_t>(options.frames);
    ProgressBar progress(BenchWork(options.frames));
    std::int64_t done = 0;
    std::vector<std::int64_t> render(count);
    std::vector<std::int64_t> renderStep(count);
    TimeModule(session, steps, render, renderStep, progress, done);
    FlightSession again;
    if (!again.Open(options.modulePath, session.seed(), error)) {
        progress.Clear();
        PrintMessage(error);
        return 2;
    }
    HostWork work;
    TimeHostWork(again, steps, count, work, progress, done);

    BenchFigures f;
    f.frames = options.frames;
    f.seed = session.seed();
    f.renderMs = MedianMilliseconds(render);
    f.renderStepMs = MedianMilliseconds(renderStep);
    f.medianFramesPerSecond = f.renderStepMs > 0.0 ? 1000.0 / f.renderStepMs : 0.0;
    f.runFramesPerSecond =
        work.seconds > 0.0 ? static_cast<double>(options.frames) / work.seconds : 0.0;
    f.convertMs = MedianMilliseconds(work.convert);
    if (!work.encode.empty()) {
        f.gifMs = MedianMilliseconds(work.encode);
    }
    f.video = TimeVideoEncoding(work.videoFrames, progress, done);
    progress.Clear();
    const MachineFacts machine = DescribeMachine();
    if (options.json) {
        PrintJson(f, machine);
    } else {
        PrintText(f, machine);
    }
    return 0;
}

}  // namespace flyover
