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
#include "terrainview/view_state.h"

namespace tv {

// FlightState (terrainview/view_state.h) is the state a host reads back, so
// the step and the host share the one type; the step carries paletteBase
// through unchanged.

FlightState StepFlight(FlightState state, std::int32_t turnInput, std::int32_t speedInput);

}  // namespace tv
