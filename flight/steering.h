// Steering and motion: one flight step of the camera.
//
// Moves the camera by speed along its heading (positions truncated toward zero,
// wrapping modulo 2^32), turns the heading by the turn rate, then applies the
// host's two inputs (a thousandth each, as single-precision factor) and the
// four arrow keys, read from the platform layer in the order left, right, up,
// down. Nothing is clamped and nothing decays; the heading accumulates without
// ever being brought back into one turn. Each computation is in double
// precision, rounded to single only when stored.
#pragma once

#include <cstdint>

#include "common/fixed_point.h"

namespace tv {

struct FlightState {
    float speed;     // position units per step
    float turnRate;  // radians per step
    float heading;   // radians; 0 looks along +x, a quarter turn along +y
    float thrust;    // speed change per arrow-key step
    MapPosition posX;
    MapPosition posY;
};

FlightState StepFlight(FlightState state, std::int32_t turnInput, std::int32_t speedInput);

}  // namespace tv
