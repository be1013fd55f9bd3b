// The frame buffer: the picture the view paints and the host shows.
//
// kFrameBytes bytes of palette indices, kScreenHeight rows of kScreenWidth
// bytes each, row-major with stride kScreenWidth, owned by the host. Stored
// bottom-up: screen level L (0 at the top of the picture, the sky) is buffer
// row kScreenHeight - 1 - L, so buffer row 0 is the bottom edge of the picture
// and level 0 the last row in memory. Index 0 is the background; the
// landscape is painted in the view's palette band, paletteBase + 0 ... 63.
#pragma once

namespace tv {

inline constexpr int kScreenWidth = 320;                          // columns, and the row stride
inline constexpr int kScreenHeight = 200;                         // rows, and screen levels
inline constexpr int kFrameBytes = kScreenWidth * kScreenHeight;  // 64000
inline constexpr int kLastLevel = kScreenHeight - 1;              // the bottom edge: buffer row 0

}  // namespace tv
