/*
 * Turns one frame into PNG bytes by letting libpng push its output through callbacks into a
 * ByteSink. WritePng checks the scale and owns the picture and the job; Encode drives libpng over
 * them. A refused write becomes a libpng error, which jumps back into Encode, and the text left in
 * the job comes out in the caller's `error`.
 */
#include "output/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "picture/frame_image.h"

namespace flyover {
namespace {

// What libpng's callbacks reach. libpng reports errors by longjmp, so
// everything with a destructor lives outside the function that calls setjmp.
struct PngJob {
    ByteSink sink;
    const Palette* palette = nullptr;
    ScaledPicture* picture = nullptr;
    PictureScale scale;
    char message[200] = {};
};

// Must not return: libpng expects its error handler to leave by a jump. The text is copied first,
// cut to 199 characters, since it is all that WritePng learns of the failure.
void OnError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s",
                  message != nullptr ? message : "unknown error");
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (!job->sink.Write(data, size)) {
        png_error(png, "write failed");
    }
}

// Passed although it does nothing: with a null flush function libpng would fall back to its own,
// which takes the io pointer for a FILE*.
void OnFlush(png_structp) {}

// Plain C data only between setjmp and longjmp.
bool Encode(PngJob* job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, OnError, OnWarning);
    if (png == nullptr) {
        std::snprintf(job->message, sizeof job->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(job->message, sizeof job->message, "out of memory");
        return false;
    }
    // A libpng error from here on lands in this branch. `png` and `info` are not changed after
    // setjmp, so both still hold their values after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, job, OnWrite, OnFlush);
    const auto width = static_cast<png_uint_32>(job->scale.width());
    const auto height = static_cast<png_uint_32>(job->scale.height());
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
        const Rgb& c = (*job->palette)[static_cast<std::size_t>(i)];
        colours[i].red = c.r;
        colours[i].green = c.g;
        colours[i].blue = c.b;
    }
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < job->scale.height(); ++y) {
        png_write_row(png, job->picture->Row(y));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(ByteSink sink, const std::uint8_t* frame, const Palette& palette, PictureScale scale,
              std::string& error) {
    if (scale.factor < 1 || scale.factor > 8) {
        error = "PNG: scale must be 1 to 8";
        return false;
    }
    ScaledPicture picture(frame, scale);
    PngJob job{sink, &palette, &picture, scale, {}};
    if (!Encode(&job)) {
        error = std::string("PNG: cannot encode: ") + job.message;
        return false;
    }
    return true;
}

}  // namespace flyover
