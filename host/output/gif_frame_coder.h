// One frame of an animated GIF, coded on its own.
//
// Code appends, for one frame buffer (320 x 200 palette indices, bottom-up,
// see host/picture/frame_image.h) shown after `previous` (null for the first
// frame), the graphic control extension (its delay; the frame is left in
// place for the next), the image descriptor and the LZW-coded pixels
// (host/output/gif_lzw.h) of the smallest rectangle that holds every pixel that
// differs from `previous`, enlarged by `scale` (nearest neighbour, in the
// window's 4:3 shape or the exact one, host/picture/frame_image.h). A
// frame equal to the previous one is a single unchanged pixel. Inside the
// rectangle an unchanged pixel may be left transparent, where that shortens
// the coded stream (as far as a cheap look at the runs of colour can tell);
// the transparent index is one that no pixel of the
// rectangle uses. Pixels are written through `slots` (palette index -> entry
// of the file's colour table), and the code size is the smallest that holds
// every entry the rectangle needs.
//
// Decoded over the previous frame's picture, the frame shows exactly the
// frame buffer. The bytes depend only on the arguments, so frames can be
// coded on any thread in any order and put together in sequence. One coder
// is used by one thread at a time; it keeps scratch space between frames.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "output/gif_lzw.h"
#include "picture/frame_image.h"

namespace flyover {

using GifSlots = std::array<std::uint8_t, 256>;

class GifFrameCoder {
  public:
    void Code(const std::uint8_t* previous, const std::uint8_t* frame, const GifSlots& slots,
              PictureScale scale, int delayCentiseconds, std::vector<std::uint8_t>& out);

  private:
    LzwCoder lzw_;
    std::vector<std::uint8_t> first_;
    std::vector<std::uint8_t> second_;
    std::vector<std::uint8_t> rowRepeats_;
};

}  // namespace flyover
