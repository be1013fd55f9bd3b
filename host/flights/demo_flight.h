// The built-in demo flight: 700 frames, ten seconds at 70 steps a second, as
// flight-script text (host/flights/flight_script.h). It speeds up with the up arrow,
// turns left and right with the arrow keys and with the turn input, eases off
// with the speed input and the down arrow, and cruises in between.
#pragma once

#include <cstdint>
#include <string>

namespace flyover {

inline constexpr int kDemoFrames = 700;
// The demo flies over one landscape for everyone (`flyover demo`, `make run`
// without a display), the one the README names.
inline constexpr std::uint32_t kDemoSeed = 1;

const std::string& DemoFlightScript();

}  // namespace flyover
