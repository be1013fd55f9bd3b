// Flight state output: where a recorded flight left the camera, as text.
//
// FlightState is the camera and flight state of a terrain view, read through
// the view's published layout (terrainview/view_state.h). WriteFlightState
// writes it through a ByteSink as seven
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

#include "files/byte_sink.h"
#include "terrainview/view_state.h"

namespace flyover {

using tv::FlightState;
using tv::ReadFlightState;

// "0x1.921fb6p+1 (3.1415927)" for the float nearest pi.
std::string FormatStateFloat(float value);

std::string FormatFlightState(const FlightState& state);

bool WriteFlightState(ByteSink sink, const FlightState& state);

}  // namespace flyover
