/*
 * Reads a whole flight script into a history, then hands out its steps one at a time through a
 * cursor. The speed is kept beside it as a number of quarters, which Next does not consult.
 */
#include "flights/flight_playback.h"

#include "flights/flight_script.h"

namespace flyover {

bool FlightPlayback::Load(const std::string& path, std::string& error) {
    FlightScriptReader reader;
    if (!reader.Open(path, error)) {
        return false;
    }
    std::optional<std::uint32_t> seed;
    if (!reader.ReadSeedHeader(seed, error)) {
        return false;
    }
    FlightHistory steps;
    // A script without a start marker starts at its first step.
    std::int64_t startAt = 0;
    for (;;) {
        FlightStep step;
        std::int64_t times = 0;
        const FlightScriptReader::Status status = reader.NextRun(step, times, error);
        if (status == FlightScriptReader::Status::kError) {
            return false;
        }
        if (status == FlightScriptReader::Status::kEnd) {
            break;
        }
        if (status == FlightScriptReader::Status::kStart) {
            startAt = steps.steps();
        } else {
            steps.Add(step, times);
        }
    }
    // Members change only once the whole script has been read, so a failed Load leaves the earlier
    // flight and its position as they were.
    steps_ = std::move(steps);
    seed_ = seed;
    startAt_ = startAt;
    name_ = path;
    Rewind();
    return true;
}

// Puts the speed back to normal as well as the position.
void FlightPlayback::Rewind() {
    cursor_ = {};
    quarters_ = kNormalQuarters;
}

bool FlightPlayback::Next(FlightStep& step) {
    return steps_.Next(cursor_, step);
}

void FlightPlayback::Faster() {
    if (quarters_ < kFastestQuarters) {
        quarters_ *= 2;
    }
}

void FlightPlayback::Slower() {
    if (quarters_ > kSlowestQuarters) {
        quarters_ /= 2;
    }
}

std::string FlightPlayback::SpeedName() const {
    // If normal is 4 quarters, 2 gives "1/2x" and 8 gives "2x"; doubling and halving from normal
    // keep these divisions exact.
    if (quarters_ < kNormalQuarters) {
        return "1/" + std::to_string(kNormalQuarters / quarters_) + "x";
    }
    return std::to_string(quarters_ / kNormalQuarters) + "x";
}

}  // namespace flyover
