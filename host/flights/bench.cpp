/*
 * Times a flight frame by frame and prints the median cost of its parts. The demo's steps are read
 * into memory first; then each frame is rendered, stepped, converted to true colour and, if a GIF
 * could be begun, encoded into a sink that keeps nothing. Clock readings between these calls give
 * one duration per part and frame, and the medians are worked out after the last frame, outside
 * the timed loop. A session that cannot be opened ends the run with its message and the value 2.
 */
#include "flights/bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "cli/messages.h"
#include "flights/demo_flight.h"
#include "flights/flight_script.h"
#include "flights/flight_session.h"
#include "output/byte_sink.h"
#include "output/gif_writer.h"
#include "palette/palette.h"
#include "palette/palette_conversion.h"

namespace flyover {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<FlightStep> DemoSteps() {
    std::vector<FlightStep> steps;
    FlightScriptReader reader;
    reader.OpenText(DemoFlightScript(), "the built-in demo flight");
    FlightStep step;
    std::string ignored;
    // Whatever is not a step ends the list, an error as much as the end, and the error's text is
    // dropped.
    while (reader.Next(step, ignored) == FlightScriptReader::Status::kStep) {
        steps.push_back(step);
    }
    return steps;
}

// Needs at least one value. The vector is taken by value because nth_element reorders it. For {4,
// 1, 3, 2} the middle index is 2 and holds 3 after the call; the even count then averages it with
// the largest value below, 2, for 2.5 nanoseconds.
double MedianMilliseconds(std::vector<std::int64_t> nanoseconds) {
    const std::size_t middle = nanoseconds.size() / 2;
    std::nth_element(nanoseconds.begin(), nanoseconds.begin() + static_cast<std::ptrdiff_t>(middle),
                     nanoseconds.end());
    double median = static_cast<double>(nanoseconds[middle]);
    if (nanoseconds.size() % 2 == 0) {
        // nth_element leaves the lower half unsorted but no greater than the middle, so its
        // maximum is the other middle value.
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
    // Sized before the clock starts, so that growing these vectors costs nothing inside a timed
    // stretch.
    std::vector<std::int64_t> render(count);
    std::vector<std::int64_t> renderStep(count);
    // What the host does with a frame besides asking for it: the window's
    // conversion to true colour, and a GIF recording's encoding.
    std::vector<std::int64_t> convert(count);
    std::vector<std::int64_t> encode;
    const ArgbPalette argb = ToArgbPalette(BuiltInPalette());
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(tv::kFrameBytes));
    GifWriter gif;
    // Builds without the image writers (the Windows one) have a GifWriter
    // whose Begin fails: they print no GIF figure.
    const bool gifOpen = gif.Begin(DiscardingSink(), BuiltInPalette(), PictureScale{}, error);
    // Without a GIF this vector stays empty, which has no median: the same flag guards the
    // encoding and the printing below.
    if (gifOpen) {
        encode.resize(count);
    }
    const Clock::time_point begin = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        const Clock::time_point t0 = Clock::now();
        session.Render();
        const Clock::time_point t1 = Clock::now();
        // A bench longer than the demo goes round its steps while the session flies on: with 700
        // steps, frame 1000 takes step 300.
        session.Step(steps[i % steps.size()]);
        const Clock::time_point t2 = Clock::now();
        ConvertFrameToArgb(session.frame(), argb, pixels.data(),
                           tv::kScreenWidth * sizeof(std::uint32_t));
        const Clock::time_point t3 = Clock::now();
        if (gifOpen) {
            gif.AddFrame(session.frame(), kGifFrameDelay, error);
            encode[i] = Nanoseconds(t3, Clock::now());
        }
        render[i] = Nanoseconds(t0, t1);
        // Measured from t0, so it holds both calls; its median is that of the sums, not the sum of
        // two medians.
        renderStep[i] = Nanoseconds(t0, t2);
        convert[i] = Nanoseconds(t2, t3);
    }
    // Read before Finish, so that completing the GIF stays out of the whole-run rate.
    const double total = std::chrono::duration<double>(Clock::now() - begin).count();
    if (gifOpen) {
        gif.Finish(error);
    }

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
        total > 0.0 ? static_cast<double>(options.frames) / total : 0.0);
    std::printf("  palette to ARGB median %8.4f ms per frame\n", MedianMilliseconds(convert));
    if (gifOpen) {
        std::printf("  GIF encoding   median %8.4f ms per frame\n", MedianMilliseconds(encode));
    }
    return 0;
}

}  // namespace flyover
