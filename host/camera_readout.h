// Where the camera is, for the window's title.
//
// The host drives the view through ViewObject alone; only the title reads the
// camera, from the terrain view's members (module/terrain_view.h), whose
// order and types are part of the module's published layout. GetClass makes
// terrain views and nothing else, so the host treats its view as one. The
// position is in map cells, 0 to 256: the map repeats every 256 cells, and
// 32-bit positions wrap at a multiple of that, so the low 24 bits of a
// position are its place on the map.
#pragma once

#include <cstdint>

#include "module/terrain_view.h"
#include "module/view_object.h"

namespace flyover {

struct CameraPlace {
    double x = 0.0;  // map cells, 0 <= x < 256
    double y = 0.0;
};

inline double MapCell(tv::MapPosition position) {
    return static_cast<double>(static_cast<std::uint32_t>(position) & 0xFFFFFFu) / 65536.0;
}

// Sanitized builds check a downcast against the class's type information,
// which only the module holds: it exports GetClass and nothing else. The
// view's class is the one this header declares, so the check is left out.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
inline CameraPlace
ReadCamera(const tv::ViewObject& view) {
    const auto& terrain = static_cast<const tv::TerrainView&>(view);
    return {MapCell(terrain.posX), MapCell(terrain.posY)};
}

}  // namespace flyover
