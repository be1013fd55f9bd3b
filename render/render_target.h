// What rendering reads and writes of a view: its buffers and its palette band.
//
// frameStart / frameLast: first and last byte of the host's 64000-byte frame
// buffer (320 columns x 200 rows, stride 320, bottom-up: screen level L of
// column i is the byte frameLast - 320 * L - (319 - i)). columnTop and
// columnShade: 320 values each, per screen column, the level reached so far in
// this frame (200 down to 0) and the 16.16 shade of the previous depth line
// (-1 before the first). heightMap and shadeMap: 256 x 256 maps as in
// terrain/map_sampling.h. paletteBase: 0, 64, 128 or 192.
//
// cornerMap: the buffer of the maps' corner map (terrain/corner_map.h), in
// step with them, or null when the target has none; the SIMD draw paths need
// it and the frame pass keeps it in step when it disturbs a shade cell.
// path: how to draw (render/draw_path.h); a target without a corner map
// draws on the scalar path, and an unsupported path falls back to a
// supported one.
//
// columnScratch: the drawer's column-major scratch (kColumnScratchBytes,
// render/depth_line.h), or null. While the frame pass paints through it, the
// depth lines paint there instead of into the frame, and the drawer's
// FinishColumnFrame writes the whole frame from it at the end. skips: the
// frame's GroupSkips (render/depth_line.h) while it paints through the
// scratch, or null.
#pragma once

#include <cstdint>

#include "render/draw_path.h"
#include "terrainview/frame.h"

namespace tv {

struct GroupSkips;

struct RenderTarget {
    std::uint8_t* frameStart = nullptr;
    std::uint8_t* frameLast = nullptr;
    std::int32_t* columnTop = nullptr;
    std::int32_t* columnShade = nullptr;
    const std::uint8_t* heightMap = nullptr;
    std::uint8_t* shadeMap = nullptr;
    std::int32_t paletteBase = 0;
    std::int16_t* cornerMap = nullptr;
    DrawPath path = DrawPath::kScalar;
    std::uint8_t* columnScratch = nullptr;
    GroupSkips* skips = nullptr;
};

}  // namespace tv
