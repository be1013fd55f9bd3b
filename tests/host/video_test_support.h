// Test support for video files: a decoder on libavformat and libavcodec,
// the picture a video frame should show, computed apart from the writer, and
// PSNR.
//
// Pictures are top-down RGB rows, 3 bytes a pixel.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/palette.h"

namespace hosttest {

using Picture = std::vector<std::uint8_t>;

struct DecodedVideo {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int pixelFormat = -1;
    int width = 0;
    int height = 0;
    AVRational frameRate{0, 1};
    AVRational sampleAspect{0, 1};  // the container's; 0/1: not given
    double seconds = -1.0;          // the container's duration; below 0: unknown
    std::vector<double> times;      // each frame's presentation time, in seconds
    std::vector<Picture> frames;
};

// Every frame of the file's one video stream, as RGB: YUV read as BT.709
// limited range, RGB as it is. Empty optional plus `error` when the file
// does not decode.
std::optional<DecodedVideo> DecodeVideo(const std::string& path, std::string& error);

// What a video of `width` x `height` should show for a frame buffer
// (bottom-up, 320 x 200): the largest centred 4:3 rectangle, each of its
// pixels the source pixel under its centre, black around it.
Picture ExpectedPicture(const std::uint8_t* frame, const flyover::Palette& palette, int width,
                        int height);

// Over every byte; 99 for identical pictures.
double Psnr(const Picture& a, const Picture& b);

}  // namespace hosttest
