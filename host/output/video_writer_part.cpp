// VideoWriter on this side of the video part (output/video_part.h): loads the
// part at the first Begin and drives its encoder.
#include <cstring>
#include <string>

#include "loader/program_part.h"
#include "output/video_part.h"
#include "output/video_writer.h"

namespace flyover {
namespace {

struct LoadedPart {
    const VideoPart* part = nullptr;
    std::string error;
};

// Loaded once, by whichever thread first asks, for the rest of the process.
const LoadedPart& Part() {
    static const LoadedPart loaded = [] {
        LoadedPart result;
        void* entry = LoadProgramPart(kVideoPartFileName, kVideoPartEntry, result.error);
        if (entry != nullptr) {
            VideoPartEntry get = nullptr;
            static_assert(sizeof get == sizeof entry);
            std::memcpy(&get, &entry, sizeof get);
            result.part = get();
        }
        return result;
    }();
    return loaded;
}

}  // namespace

void VideoWriter::EncoderDeleter::operator()(Encoder* encoder) const {
    // An encoder exists only where the part was loaded.
    Part().part->destroy(encoder);
}

VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

bool VideoWriter::Begin(ByteSink sink, const Palette& palette, const VideoSettings& settings,
                        std::string& error) {
    encoder_.reset();
    frameCount_ = 0;
    const LoadedPart& loaded = Part();
    if (loaded.part == nullptr) {
        error = "video: " + loaded.error;
        return false;
    }
    encoder_.reset(loaded.part->open(sink, palette, settings, error));
    return encoder_ != nullptr;
}

bool VideoWriter::AddFrame(const std::uint8_t* frame, std::string& error) {
    if (encoder_ == nullptr) {
        error = "video: not started";
        return false;
    }
    if (!Part().part->encode(encoder_.get(), frame, frameCount_, error)) {
        encoder_.reset();
        return false;
    }
    ++frameCount_;
    return true;
}

bool VideoWriter::Finish(std::string& error) {
    if (encoder_ == nullptr) {
        error = "video: not started";
        return false;
    }
    const bool finished = Part().part->close(encoder_.get(), error);
    encoder_.reset();
    return finished;
}

void VideoWriter::Abandon() {
    encoder_.reset();
}

}  // namespace flyover
