/*
 * Decodes the PNG bytes linked into the program to RGBA pixels with libpng's simplified API: the
 * first call reads the header, whose size fixes the buffer that the second one fills.
 */
#include "window/window_icon.h"

#include <png.h>

#include <cstddef>

namespace flyover {

extern const std::uint8_t kWindowIconPng[];
extern const std::size_t kWindowIconPngSize;

WindowIcon DecodeWindowIcon() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    WindowIcon icon;
    if (png_image_begin_read_from_memory(&image, kWindowIconPng, kWindowIconPngSize) == 0) {
        return icon;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return icon;
    }
    // Filled in only once both reads have succeeded, so a failed decode leaves width 0.
    icon.width = static_cast<int>(image.width);
    icon.height = static_cast<int>(image.height);
    icon.rgba = std::move(rgba);
    return icon;
}

}  // namespace flyover
