// The raw frames of a recording: every frame, as it lies in memory.
#include "console/messages.h"
#include "output/raw_writer.h"
#include "output/recording_output.h"

namespace flyover {
namespace {

class RawOutput : public RecordingOutput {
  public:
    using RecordingOutput::RecordingOutput;

    bool Frame(const std::uint8_t* frame, std::int64_t /*index*/, std::string& error) override {
        if (!WriteRawFrame(file_.Sink(), frame)) {
            error = file_.writeError();
            return false;
        }
        return true;
    }

  protected:
    std::string Contents(std::int64_t frames) const override {
        return CountOf(frames, "raw frame") + " of " + std::to_string(tv::kFrameBytes) + " bytes";
    }
};

}  // namespace

std::unique_ptr<RecordingOutput> NewRawOutput(std::string path) {
    return std::make_unique<RawOutput>(std::move(path));
}

}  // namespace flyover
