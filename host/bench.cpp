/*
 * Times the module without a window: it opens a session, flies the built-in demo flight over and
 * over for the number of frames asked, and prints medians and frame rates. Each frame gives two
 * samples from one start time, the drawing alone and the drawing with the step. The sample vectors
 * get their full size before the clock starts, so storing a sample never allocates.
 */
#include "host/bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "host/demo_flight.h"
#include "host/flight_script.h"
#include "host/flight_session.h"
#include "host/messages.h"

namespace flyover {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<FlightStep> DemoSteps() {
    std::vector<FlightStep> steps;
    FlightScriptReader reader;
    reader.OpenText(DemoFlightScript(), "the built-in demo flight");
    FlightStep step;
    std::string ignored;
    // Any status but a step ends the list, and the reader's message is dropped.
    while (reader.Next(step, ignored) == FlightScriptReader::Status::kStep) {
        steps.push_back(step);
    }
    return steps;
}

// Takes a copy because nth_element reorders it, and needs at least one sample. An even count
// averages the two middle samples: of 1, 2, 3 and 4, index 2 holds 3, the largest before it is 2,
// and the median is 2.5.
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
    const Clock::time_point begin = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        const Clock::time_point t0 = Clock::now();
        session.Render();
        const Clock::time_point t1 = Clock::now();
        // The modulo starts the demo flight over when there are more frames than steps; it needs a
        // list that is not empty.
        session.Step(steps[i % steps.size()]);
        const Clock::time_point t2 = Clock::now();
        render[i] = std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
        renderStep[i] = std::chrono::duration_cast<std::chrono::nanoseconds>(t2 - t0).count();
    }
    const double total = std::chrono::duration<double>(Clock::now() - begin).count();

    const double renderMs = MedianMilliseconds(render);
    const double renderStepMs = MedianMilliseconds(renderStep);
    std::printf("flyover bench: %lld frames of the demo flight, seed %lu\n",
                static_cast<long long>(options.frames), static_cast<unsigned long>(session.seed()));
    std::printf("  Render         median %8.4f ms per frame\n", renderMs);
    std::printf("  Render + Step  median %8.4f ms per frame\n", renderStepMs);
    // The whole-run rate also counts the clock reads and the storing of samples. A time of zero
    // prints 0 instead of being divided by.
    std::printf(
        "  frames per second: %.0f (from the median Render + Step; %.0f over the whole run)\n",
        renderStepMs > 0.0 ? 1000.0 / renderStepMs : 0.0,
        total > 0.0 ? static_cast<double>(options.frames) / total : 0.0);
    return 0;
}

}  // namespace flyover
