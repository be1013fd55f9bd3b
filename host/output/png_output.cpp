// The PNG of a recording: its last frame.
#include "output/png_writer.h"
#include "output/recording_output.h"

namespace flyover {
namespace {

// The inherited Frame ignores the frames as they come; the picture is encoded once, in Finish,
// from end.lastFrame, which must still be valid then.
class PngOutput : public RecordingOutput {
  public:
    PngOutput(std::string path, const Palette& palette, PictureScale scale)
        : RecordingOutput(std::move(path)), palette_(palette), scale_(scale) {}

    bool Finish(const RecordingEnd& end, std::string& error) override {
        if (!WritePng(file_.Sink(), end.lastFrame, palette_, scale_, error)) {
            // WriteFailure puts the file's own error in place of the encoder's if there is one,
            // and otherwise adds the file's name.
            error = WriteFailure(error);
            return false;
        }
        return true;
    }

  protected:
    std::string Contents(std::int64_t /*frames*/) const override { return "the last frame"; }

  private:
    // A copy, so the caller's palette need not live until Finish.
    Palette palette_;
    PictureScale scale_;
};

}  // namespace

std::unique_ptr<RecordingOutput> NewPngOutput(std::string path, const Palette& palette,
                                              PictureScale scale) {
    return std::make_unique<PngOutput>(std::move(path), palette, scale);
}

}  // namespace flyover
