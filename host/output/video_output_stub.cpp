// The video writer where this build has no FFmpeg libraries (the Windows
// build). The command line turns --video away before a recording starts;
// this only keeps a direct caller from getting a file.
#include "output/video_writer.h"

namespace flyover {

struct VideoWriter::Encoder {};

namespace {

constexpr const char* kNoVideo = "video output is not available in this build of flyover";

}  // namespace

void VideoWriter::EncoderDeleter::operator()(Encoder* encoder) const {
    delete encoder;
}

VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

bool VideoWriter::Begin(ByteSink, const Palette&, const VideoSettings&, std::string& error) {
    error = kNoVideo;
    return false;
}

bool VideoWriter::AddFrame(const std::uint8_t*, std::string& error) {
    error = kNoVideo;
    return false;
}

bool VideoWriter::Finish(std::string& error) {
    error = kNoVideo;
    return false;
}

void VideoWriter::Abandon() {}

}  // namespace flyover
