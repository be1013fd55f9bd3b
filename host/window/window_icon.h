// The window's icon: the same picture as the desktop entry's, the 48 x 48
// PNG that the build draws from data/icons/flyover.svg, built into the
// window part as bytes (window/embed_icon.cmake) and decoded here with
// libpng, so that no file needs to be found at run time.
#pragma once

#include <cstdint>
#include <vector>

namespace flyover {

struct WindowIcon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, R G B A, rows from the top
};

// The decoded icon; empty (width 0) should the bytes not decode.
WindowIcon DecodeWindowIcon();

}  // namespace flyover
