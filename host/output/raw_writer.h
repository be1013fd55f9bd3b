// Raw frame output: each frame buffer's 64000 bytes as they lie in memory
// (320 x 200 palette indices, row-major, bottom-up: the first row is the
// bottom of the picture), frame after frame, with nothing in between; a file
// of N frames is N * 64000 bytes. Never scaled.
#pragma once

#include <cstdint>

#include "files/byte_sink.h"
#include "terrainview/view_object.h"

namespace flyover {

inline bool WriteRawFrame(ByteSink sink, const std::uint8_t* frame) {
    return sink.Write(frame, tv::kFrameBytes);
}

}  // namespace flyover
