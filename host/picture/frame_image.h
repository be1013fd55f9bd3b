// The module's frame buffer seen as a picture.
//
// The frame buffer is 320 x 200 palette indices, stride 320, stored bottom-up:
// the module puts screen level L in buffer row 199 - L, the near ground at
// the high levels and the sky at the low ones, so the first row in memory is
// the bottom of the picture and the last row its top. Everything that shows or
// saves a frame goes through ImageRow, which gives the picture's rows top
// first: sky at the top, ground at the bottom.
//
// A saved picture is the frame enlarged by PictureScale. The frame is meant
// for a 4:3 screen (its pixels are 5:6, taller than wide), so by default a
// picture has the window's shape: 320K x 240K for a factor K, each frame
// pixel a block K wide and 6K/5 tall on average, nearest neighbour sampled at
// each output row's centre as the window's renderer samples it. The exact
// shape keeps square blocks: 320K x 200K, the frame as the module drew it.
// The horizontal step (ScaledImageRow) is the same for both; only which frame
// row each output row shows differs (PictureScale::SourceRow).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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

enum class PictureShape {
    kWindow,  // 4:3, as the window shows the frame
    kExact,   // 320 x 200 times the factor, square blocks
};

struct PictureScale {
    int factor = 1;  // 1 ... 8
    PictureShape shape = PictureShape::kWindow;

    int width() const { return tv::kScreenWidth * factor; }
    int height() const {
        return (shape == PictureShape::kExact ? tv::kScreenHeight : tv::kScreenHeight * 6 / 5) *
               factor;
    }
    // The picture row (0 = top) that output row `y` shows: the one under the
    // output row's centre, (y + 1/2) * 200 / height().
    int SourceRow(int y) const { return (2 * y + 1) * tv::kScreenHeight / (2 * height()); }
    // The first output row that shows frame row `y` (0 = top; y = 200 gives
    // height()): the least Y with SourceRow(Y) >= y, ceil((height * y - 100) / 200).
    int RowStart(int y) const {
        const int scaled = height() * y - tv::kScreenHeight / 2;
        return scaled <= 0 ? 0 : (scaled + tv::kScreenHeight - 1) / tv::kScreenHeight;
    }
};

// The rows of one frame enlarged by a PictureScale, top first; each frame row
// is enlarged once however many output rows show it.
class ScaledPicture {
  public:
    ScaledPicture(const std::uint8_t* frame, PictureScale scale)
        : frame_(frame), scale_(scale), row_(static_cast<std::size_t>(scale.width())) {}

    // Output row `y`, width() indices, valid until the next call.
    const std::uint8_t* Row(int y) {
        const int source = scale_.SourceRow(y);
        if (source != shown_) {
            ScaledImageRow(frame_, source, scale_.factor, row_.data());
            shown_ = source;
        }
        return row_.data();
    }

  private:
    const std::uint8_t* frame_;
    PictureScale scale_;
    std::vector<std::uint8_t> row_;
    int shown_ = -1;
};

}  // namespace flyover
