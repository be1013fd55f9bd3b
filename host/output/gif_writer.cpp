#include "output/gif_writer.h"

#include <gif_lib.h>

#include "output/frame_image.h"

namespace flyover {

GifWriter::~GifWriter() {
    if (gif_ != nullptr) {
        int ignored = 0;
        EGifCloseFile(gif_, &ignored);
    }
}

int GifWriter::Output(GifFileType* gif, const unsigned char* data, int size) {
    auto* self = static_cast<GifWriter*>(gif->UserData);
    if (size <= 0) {
        return 0;
    }
    if (self->sinkFailed_ || !self->sink_.Write(data, static_cast<std::size_t>(size))) {
        self->sinkFailed_ = true;
        return 0;
    }
    return size;
}

bool GifWriter::Fail(int code, const char* doing, std::string& error) {
    const char* reason = GifErrorString(code);
    error =
        std::string("GIF: cannot ") + doing + ": " + (reason != nullptr ? reason : "unknown error");
    if (gif_ != nullptr) {
        int ignored = 0;
        EGifCloseFile(gif_, &ignored);
        gif_ = nullptr;
    }
    return false;
}

bool GifWriter::Begin(ByteSink sink, const Palette& palette, PictureScale scale,
                      std::string& error) {
    if (scale.factor < 1 || scale.factor > 8) {
        error = "GIF: scale must be 1 to 8";
        return false;
    }
    sink_ = sink;
    scale_ = scale;
    frameCount_ = 0;
    sinkFailed_ = false;
    int code = 0;
    gif_ = EGifOpen(this, &GifWriter::Output, &code);
    if (gif_ == nullptr) {
        return Fail(code, "start", error);
    }
    // Frame delays and looping need the 89a version of the format.
    EGifSetGifVersion(gif_, true);

    GifColorType colours[256];
    for (std::size_t i = 0; i < palette.size(); ++i) {
        colours[i] = {palette[i].r, palette[i].g, palette[i].b};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    if (map == nullptr) {
        return Fail(E_GIF_ERR_NOT_ENOUGH_MEM, "make the colour table", error);
    }
    // The writer copies the map, so ours is freed either way.
    const int screen = EGifPutScreenDesc(gif_, scale.width(), scale.height(), 8, 0, map);
    GifFreeMapObject(map);
    if (screen == GIF_ERROR) {
        return Fail(gif_->Error, "write the header", error);
    }

    // The application extension that makes viewers loop: sub-block 1 with a
    // 16-bit repeat count of 0, meaning forever.
    static const unsigned char kLoopApplication[] = "NETSCAPE2.0";
    static const unsigned char kLoopForever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, kLoopApplication) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 3, kLoopForever) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
        return Fail(gif_->Error, "write the header", error);
    }
    return true;
}

bool GifWriter::AddFrame(const std::uint8_t* frame, int delayCentiseconds, std::string& error) {
    if (gif_ == nullptr) {
        error = "GIF: not started";
        return false;
    }
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delayCentiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
        GIF_ERROR) {
        return Fail(gif_->Error, "write a frame", error);
    }
    const int width = scale_.width();
    if (EGifPutImageDesc(gif_, 0, 0, width, scale_.height(), false, nullptr) == GIF_ERROR) {
        return Fail(gif_->Error, "write a frame", error);
    }
    ScaledPicture picture(frame, scale_);
    for (int y = 0; y < scale_.height(); ++y) {
        // giflib takes the row as writable but only reads it.
        auto* row = const_cast<GifPixelType*>(picture.Row(y));
        if (EGifPutLine(gif_, row, width) == GIF_ERROR) {
            return Fail(gif_->Error, "write a frame", error);
        }
    }
    ++frameCount_;
    return true;
}

bool GifWriter::Finish(std::string& error) {
    if (gif_ == nullptr) {
        error = "GIF: not started";
        return false;
    }
    int code = 0;
    GifFileType* gif = gif_;
    gif_ = nullptr;
    if (EGifCloseFile(gif, &code) == GIF_ERROR || sinkFailed_) {
        const char* reason = GifErrorString(sinkFailed_ ? E_GIF_ERR_WRITE_FAILED : code);
        error =
            std::string("GIF: cannot finish: ") + (reason != nullptr ? reason : "unknown error");
        return false;
    }
    return true;
}

}  // namespace flyover
