#include "picture/picture_rect.h"

#include <cstdint>

namespace flyover {

PictureRect FitPicture(int width, int height) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    // Compare width:height with 4:3 exactly, in 64 bits. The rounded side never
    // exceeds the output: it is at most the whole number above an exact
    // quotient that the output's side already reaches.
    const std::int64_t w = width;
    const std::int64_t h = height;
    PictureRect rect;
    if (w * 3 >= h * 4) {
        rect.height = height;
        rect.width = static_cast<int>((h * 4 + 1) / 3);  // h * 4 / 3, to the nearest
    } else {
        rect.width = width;
        rect.height = static_cast<int>((w * 3 + 2) / 4);  // w * 3 / 4, to the nearest
    }
    rect.x = (width - rect.width) / 2;
    rect.y = (height - rect.height) / 2;
    return rect;
}

PictureOffset OffsetFromCentre(const PictureRect& picture, double x, double y) {
    if (picture.width <= 0 || picture.height <= 0) {
        return {};
    }
    const double halfWidth = picture.width / 2.0;
    const double halfHeight = picture.height / 2.0;
    return {(x - (picture.x + halfWidth)) / halfWidth, ((picture.y + halfHeight) - y) / halfHeight};
}

}  // namespace flyover
