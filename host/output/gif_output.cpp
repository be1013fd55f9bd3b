// The animated GIF of a recording: every frame the GIF keeps (GifKeepsStep),
// and the last frame always, so that the animation ends where the flight did.
#include "console/messages.h"
#include "output/gif_writer.h"
#include "output/recording_output.h"

namespace flyover {
namespace {

std::string Seconds(std::int64_t centiseconds) {
    const std::int64_t hundredths = centiseconds % 100;
    return std::to_string(centiseconds / 100) + (hundredths < 10 ? ".0" : ".") +
           std::to_string(hundredths) + " s";
}

class GifOutput : public RecordingOutput {
  public:
    GifOutput(std::string path, const Palette& palette, PictureScale scale)
        : RecordingOutput(std::move(path)), palette_(palette), scale_(scale) {}

    bool Frame(const std::uint8_t* frame, std::int64_t index, std::string& error) override {
        if (GifKeepsStep(index) && !gif_.AddFrame(frame, kGifFrameDelay, error)) {
            error = WriteFailure(error);
            return false;
        }
        return true;
    }

    bool Finish(const RecordingEnd& end, std::string& error) override {
        // Step never draws, so the last frame is still the one the PNG shows.
        if ((!GifKeepsStep(end.frames - 1) &&
             !gif_.AddFrame(end.lastFrame, kGifFrameDelay, error)) ||
            !gif_.Finish(error)) {
            error = WriteFailure(error);
            return false;
        }
        return true;
    }

  protected:
    bool Begin(std::string& error) override {
        if (!gif_.Begin(file_.Sink(), palette_, scale_, error)) {
            error = WriteFailure(error);
            return false;
        }
        return true;
    }

    std::string Contents(std::int64_t /*frames*/) const override {
        const std::int64_t gifFrames = gif_.frameCount();
        return CountOf(gifFrames, "frame") + ", " + Seconds(gifFrames * kGifFrameDelay);
    }

  private:
    Palette palette_;
    PictureScale scale_;
    GifWriter gif_;
};

}  // namespace

std::unique_ptr<RecordingOutput> NewGifOutput(std::string path, const Palette& palette,
                                              PictureScale scale) {
    return std::make_unique<GifOutput>(std::move(path), palette, scale);
}

}  // namespace flyover
