// The video part: flyover's FFmpeg code as a shared library of its own,
// libflyover_video.so beside the executable, loaded (loader/program_part.h)
// at the first VideoWriter::Begin, so that commands that write no video start
// without FFmpeg's libraries and the hundred-odd they bring.
//
// Its one export, FlyoverVideoPart, gives the table below: the encoder's
// life as VideoWriter (output/video_writer.h) drives it. open returns null
// with `error` set on failure; encode and close return false with `error`
// set, after which the encoder is only to be destroyed. The part carries its
// own copies of the few pure functions it uses, so it loads into any program
// of the build that uses VideoWriter, tests included.
#pragma once

#include <cstdint>
#include <string>

#include "files/byte_sink.h"
#include "output/video_writer.h"
#include "picture/palette.h"

namespace flyover {

struct VideoPart {
    VideoWriter::Encoder* (*open)(ByteSink sink, const Palette& palette,
                                  const VideoSettings& settings, std::string& error);
    bool (*encode)(VideoWriter::Encoder* encoder, const std::uint8_t* frame, std::int64_t index,
                   std::string& error);
    bool (*close)(VideoWriter::Encoder* encoder, std::string& error);
    void (*destroy)(VideoWriter::Encoder* encoder);
};

inline constexpr const char* kVideoPartFileName = "libflyover_video.so";
inline constexpr const char* kVideoPartEntry = "FlyoverVideoPart";
extern "C" {
using VideoPartEntry = const VideoPart* (*)();
}

}  // namespace flyover
