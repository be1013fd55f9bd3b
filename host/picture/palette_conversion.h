// Palette conversion: the module's palette indices as 32-bit ARGB pixels.
//
// Screens and the window's texture take true-colour pixels, not palette
// indices. ArgbPalette holds the 256 colours as 0xAARRGGBB words (alpha
// 0xFF), the layout of SDL_PIXELFORMAT_ARGB8888 and of any packed 32-bit
// ARGB surface: one native-endian 32-bit word per pixel.
//
// ConvertFrameToArgb reads a frame buffer (320 x 200 palette indices, stride
// 320, bottom-up: see host/picture/frame_image.h) and writes the picture's 200 rows
// top first, sky at the top, 320 pixels each, row y starting `pitchBytes` * y
// bytes after `pixels`. It is the one pass from the module's frame to the
// screen: no copy of the frame is made on the way. `pixels` must be aligned
// for 32-bit words and `pitchBytes` a multiple of 4 of at least 1280.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "picture/palette.h"

namespace flyover {

using ArgbPalette = std::array<std::uint32_t, 256>;

ArgbPalette ToArgbPalette(const Palette& palette);

void ConvertFrameToArgb(const std::uint8_t* frame, const ArgbPalette& palette, void* pixels,
                        std::size_t pitchBytes);

}  // namespace flyover
