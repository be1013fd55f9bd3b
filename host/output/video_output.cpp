// The video of a recording: every frame, 70 a second (output/video_writer.h).
#include <cstdio>

#include "console/messages.h"
#include "output/recording_output.h"
#include "output/video_writer.h"

namespace flyover {
namespace {

// Feeds frames to a VideoWriter whose sink is the base's file_. The base's Open calls Begin once
// the file is open, so the sink is ready by then. The three steps that can fail pass the writer's
// reason through WriteFailure, which prefers the file's own.
class VideoOutput : public RecordingOutput {
  public:
    VideoOutput(std::string path, const Palette& palette, const VideoSettings& settings)
        : RecordingOutput(std::move(path)), palette_(palette), settings_(settings) {}

    bool Frame(const std::uint8_t* frame, std::int64_t /*index*/, std::string& error) override {
        if (!video_.AddFrame(frame, error)) {
            error = WriteFailure(error);
            return false;
        }
        return true;
    }

    bool Finish(const RecordingEnd& /*end*/, std::string& error) override {
        if (!video_.Finish(error)) {
            error = WriteFailure(error);
            return false;
        }
        return true;
    }

  protected:
    bool Begin(std::string& error) override {
        if (!video_.Begin(file_.Sink(), palette_, settings_, error)) {
            error = WriteFailure(error);
            return false;
        }
        return true;
    }

    // Built from the writer's own count, not the argument. At 70 frames a second, 175 frames give
    // "2.50 s"; the cast to double keeps the fraction.
    std::string Contents(std::int64_t /*frames*/) const override {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f",
                      static_cast<double>(video_.frameCount()) / kVideoFramesPerSecond);
        const std::int64_t frames = video_.frameCount();
        return CountOf(frames, "frame") + ", " + seconds + " s, " +
               std::to_string(settings_.width) + "x" + std::to_string(settings_.height);
    }

  private:
    // A copy, since Begin reads it only when the output is opened, when the constructor's argument
    // may be gone.
    Palette palette_;
    VideoSettings settings_;
    // Destroyed before the base's file_, into whose sink it writes.
    VideoWriter video_;
};

}  // namespace

std::unique_ptr<RecordingOutput> NewVideoOutput(std::string path, const Palette& palette,
                                                const VideoSettings& settings) {
    return std::make_unique<VideoOutput>(std::move(path), palette, settings);
}

}  // namespace flyover
