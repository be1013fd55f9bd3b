// The image writers where this build has none (no libpng, no giflib for the
// tests: the Windows build). The command line turns --gif, --png and demo away before a
// recording starts; these only keep a direct caller from getting a file.
#include "output/gif_writer.h"
#include "output/png_writer.h"

namespace flyover {
namespace {

constexpr const char* kNoGif = "GIF output is not available in this build of flyover";
constexpr const char* kNoPng = "PNG output is not available in this build of flyover";

}  // namespace

class GifWriter::Pipeline {};

GifWriter::GifWriter(int workers) : workers_(workers) {}

GifWriter::~GifWriter() = default;

bool GifWriter::Begin(ByteSink, const Palette&, PictureScale, std::string& error) {
    error = kNoGif;
    return false;
}

bool GifWriter::AddFrame(const std::uint8_t*, int, std::string& error) {
    error = kNoGif;
    return false;
}

bool GifWriter::Finish(std::string& error) {
    error = kNoGif;
    return false;
}

bool WritePng(ByteSink, const std::uint8_t*, const Palette&, PictureScale, std::string& error) {
    error = kNoPng;
    return false;
}

}  // namespace flyover
