/*
 * Brings a flight to its link text by way of a FlightHistory, which merges equal neighbours: "idle
 * *3" followed by "idle *4" comes out as one run of 7.
 */
#include "flights/flight_link.h"

namespace flyover {

std::string FlightLinkText(const FlightHistory& history, std::int64_t startAt) {
    std::string text;
    FlightScriptWriter writer{StringSink(text)};
    // A string sink does not fail.
    (void)history.Write(writer, startAt);
    return text;
}

bool CompactFlightScript(FlightScriptReader& script, std::string& text, std::string& error) {
    FlightHistory steps;
    // Negative until a start marker is met, so a script without one gets none in its text.
    std::int64_t startAt = -1;
    for (;;) {
        FlightStep step;
        std::int64_t times = 0;
        switch (script.NextRun(step, times, error)) {
            case FlightScriptReader::Status::kStep:
                steps.Add(step, times);
                break;
            case FlightScriptReader::Status::kStart:
                // The steps read so far give the marker's position; a later marker replaces an
                // earlier one. `text` is set only at the end, so an error leaves it alone.
                startAt = steps.steps();
                break;
            case FlightScriptReader::Status::kEnd:
                text = FlightLinkText(steps, startAt);
                return true;
            case FlightScriptReader::Status::kError:
                return false;
        }
    }
}

std::string FlightLinkFragment(std::uint32_t seed, const std::string& data) {
    return "#v=" + std::to_string(kFlightLinkVersion) + "&seed=" + std::to_string(seed) +
           "&f=" + data;
}

}  // namespace flyover
