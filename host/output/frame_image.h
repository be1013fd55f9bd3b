// The module's frame buffer seen as a picture.
//
// The frame buffer is 320 x 200 palette indices, stride 320, stored bottom-up:
// the module puts screen level L in buffer row 199 - L, the near ground at
// the high levels and the sky at the low ones, so the first row in memory is
// the bottom of the picture and the last row its top. Everything that shows or
// saves a frame goes through ImageRow, which gives the picture's rows top
// first: sky at the top, ground at the bottom.
#pragma once

#include <cstddef>
#include <cstdint>

#include "terrainview/view_object.h"

namespace flyover {

// Row `y` of the picture (0 = top), 320 indices.
inline const std::uint8_t* ImageRow(const std::uint8_t* frame, int y) {
    return frame + static_cast<std::size_t>(tv::kScreenHeight - 1 - y) * tv::kScreenWidth;
}

// Row `y` of the picture scaled up by `scale` (nearest neighbour) into `out`,
// 320 * scale indices.
inline void ScaledImageRow(const std::uint8_t* frame, int y, int scale, std::uint8_t* out) {
    const std::uint8_t* row = ImageRow(frame, y);
    for (int x = 0; x < tv::kScreenWidth; ++x) {
        for (int k = 0; k < scale; ++k) {
            *out++ = row[x];
        }
    }
}

}  // namespace flyover
