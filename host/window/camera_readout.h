// Where the camera is, for the window's title.
//
// The host drives the view through ViewObject alone; only the title reads the
// camera, through the terrain view's published layout (terrainview/view_state.h).
// The position is in map cells, 0 to 256: the map repeats every 256 cells,
// and 32-bit positions wrap at a multiple of that, so the low 24 bits of a
// position are its place on the map.
#pragma once

#include <cstdint>

#include "terrainview/view_state.h"

namespace flyover {

struct CameraPlace {
    double x = 0.0;  // map cells, 0 <= x < 256
    double y = 0.0;
};

inline double MapCell(std::int32_t position) {
    return static_cast<double>(static_cast<std::uint32_t>(position) & 0xFFFFFFu) / 65536.0;
}

inline CameraPlace ReadCamera(const tv::ViewObject& view) {
    const tv::FlightState state = tv::ReadFlightState(view);
    return {MapCell(state.posX), MapCell(state.posY)};
}

}  // namespace flyover
