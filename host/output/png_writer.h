// Palette PNG output of one frame, through a ByteSink.
//
// WritePng encodes a frame buffer (320 x 200 palette indices, bottom-up, see
// host/picture/frame_image.h) as an 8-bit palette PNG enlarged by `scale` (the
// window's 4:3 shape or the exact frame, nearest neighbour), sky at the top, with all 256 colours
// of `palette` in its PLTE chunk. Returns false with `error` set on any failure, a sink failure
// included; the bytes written so far are then to be thrown away.
#pragma once

#include <cstdint>
#include <string>

#include "files/byte_sink.h"
#include "picture/frame_image.h"
#include "picture/palette.h"

namespace flyover {

bool WritePng(ByteSink sink, const std::uint8_t* frame, const Palette& palette, PictureScale scale,
              std::string& error);

}  // namespace flyover
