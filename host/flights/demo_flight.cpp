#include "flights/demo_flight.h"

#include "flights/flight_script.h"

namespace flyover {
namespace {

struct Leg {
    int frames = 0;
    FlightStep step;
};

std::string MakeDemoFlightScript() {
    // Turn rates add up and never decay, so every turn is started and then
    // stopped by an equal and opposite nudge.
    const Leg legs[] = {
        {6, Steer(0, 0, {.up = true})},    // to about 26 cells a second
        {90, FlightStep{}},                // straight ahead
        {2, Steer(0, 0, {.left = true})},  // bank left...
        {120, FlightStep{}},
        {2, Steer(0, 0, {.right = true})},  // ...and level out
        {80, Steer(0, 0)},
        {2, Steer(4, 0)},  // a right turn on the turn input
        {150, FlightStep{}},
        {2, Steer(-4, 0)},
        {2, Steer(0, 0, {.right = true, .up = true})},  // faster, into a right turn
        {100, FlightStep{}},
        {2, Steer(0, 0, {.left = true, .down = true})},  // slower, out of it
        {4, Steer(0, -2048000)},                         // ease off a little more
    };
    std::string text;
    FlightScriptWriter writer(StringSink(text));
    writer.WriteComment("The built-in demo flight: 700 frames, 10 seconds at 70 steps a second.");
    int frames = 0;
    for (const Leg& leg : legs) {
        writer.WriteRun(leg.step, leg.frames);
        frames += leg.frames;
    }
    if (frames < kDemoFrames) {
        writer.WriteRun(FlightStep{}, kDemoFrames - frames);
    }
    return text;
}

}  // namespace

const std::string& DemoFlightScript() {
    static const std::string script = MakeDemoFlightScript();
    return script;
}

}  // namespace flyover
