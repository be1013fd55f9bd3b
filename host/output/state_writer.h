// Flight state output: where a recorded flight left the camera, as text.
//
// FlightState is the camera and flight state of a terrain view, read through
// the view's layout (module/terrain_view.h; a host built by the module's
// compiler shares it). WriteFlightState writes it through a ByteSink as seven
// lines, each "name value" and a '\n' (never "\r\n", on any system):
//
//   posX -123                        MapPosition, signed decimal
//   posY 456
//   heading 0x1.921fb6p+1 (3.1415927)
//   turnRate 0x0p+0 (0)
//   speed 0x1p+13 (8192)
//   thrust 0x1p+12 (4096)
//   paletteBase 64
//
// A float is its exact value as a C99 hexadecimal constant (as printf's %a
// writes it for the float widened to double), then in brackets the shortest
// decimal that reads back as the same float; infinities and NaNs are "inf",
// "-inf" and "nan" both times. The text is the same byte for byte on every
// platform, so that two builds' states can be compared as files.
#pragma once

#include <cstdint>
#include <string>

#include "common/fixed_point.h"
#include "host/byte_sink.h"
#include "module/view_object.h"

namespace flyover {

struct FlightState {
    tv::MapPosition posX = 0;
    tv::MapPosition posY = 0;
    float heading = 0.0f;   // radians, never brought back into one turn
    float turnRate = 0.0f;  // radians per step
    float speed = 0.0f;     // position units per step
    float thrust = 0.0f;    // speed change per key step
    std::int32_t paletteBase = 0;
};

// The state of `view`, which must be a terrain view (what GetClass gives).
FlightState ReadFlightState(const tv::ViewObject& view);

// "0x1.921fb6p+1 (3.1415927)" for the float nearest pi.
std::string FormatStateFloat(float value);

std::string FormatFlightState(const FlightState& state);

bool WriteFlightState(ByteSink sink, const FlightState& state);

}  // namespace flyover
