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
#include <cstring>

#include "terrainview/view_object.h"

namespace flyover {

// Row `y` of the picture (0 = top), 320 indices.
inline const std::uint8_t* ImageRow(const std::uint8_t* frame, int y) {
    return frame + static_cast<std::size_t>(tv::kScreenHeight - 1 - y) * tv::kScreenWidth;
}

namespace detail {
template <int kScale>
void RepeatEach(const std::uint8_t* values, int count, std::uint8_t* out) {
    for (int x = 0; x < count; ++x) {
        for (int k = 0; k < kScale; ++k) {
            out[x * kScale + k] = values[x];
        }
    }
}
}  // namespace detail

// `count` values, each repeated `scale` times, into `out`: the horizontal
// half of nearest-neighbour enlarging. A scale known at compile time lets
// the compiler write whole groups at once; a loop over a run-time scale
// becomes one memset call per value.
inline void RepeatEach(const std::uint8_t* values, int count, int scale, std::uint8_t* out) {
    switch (scale) {
        case 1:
            std::memcpy(out, values, static_cast<std::size_t>(count));
            return;
        case 2:
            return detail::RepeatEach<2>(values, count, out);
        case 3:
            return detail::RepeatEach<3>(values, count, out);
        case 4:
            return detail::RepeatEach<4>(values, count, out);
        case 5:
            return detail::RepeatEach<5>(values, count, out);
        case 6:
            return detail::RepeatEach<6>(values, count, out);
        case 7:
            return detail::RepeatEach<7>(values, count, out);
        case 8:
            return detail::RepeatEach<8>(values, count, out);
        default:  // larger than any scale flyover offers
            for (int x = 0; x < count; ++x) {
                std::memset(out, values[x], static_cast<std::size_t>(scale));
                out += scale;
            }
    }
}

// Row `y` of the picture scaled up by `scale` (nearest neighbour) into `out`,
// 320 * scale indices.
inline void ScaledImageRow(const std::uint8_t* frame, int y, int scale, std::uint8_t* out) {
    RepeatEach(ImageRow(frame, y), tv::kScreenWidth, scale, out);
}

}  // namespace flyover
