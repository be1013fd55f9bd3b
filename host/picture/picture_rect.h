// Where the picture goes in the window.
//
// The module's 320 x 200 frame is meant for a 4:3 screen: its pixels are
// taller than wide (5:6). FitPicture gives the largest 4:3 rectangle that fits
// an output of `width` x `height` pixels, centred, so that the rest is a black
// border left and right (pillarbox) or above and below (letterbox) on any
// window shape. Sizes are the renderer's output in physical pixels, which on
// a high-DPI screen exceed the window's size in points.
#pragma once

namespace flyover {

struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PictureRect&) const = default;
};

// Edges round to whole pixels; an output of 0 (or less) in either direction
// gives an empty rectangle.
PictureRect FitPicture(int width, int height);

// A point's offset from the picture's centre in halves of the picture's size:
// x from -1 at the left edge to 1 at the right, y from -1 at the bottom to 1
// at the top, beyond that outside the picture; 0 for an empty picture.
struct PictureOffset {
    double x = 0.0;
    double y = 0.0;
};

PictureOffset OffsetFromCentre(const PictureRect& picture, double x, double y);

}  // namespace flyover
