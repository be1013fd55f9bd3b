// Animated GIF output, streamed frame by frame through a ByteSink.
//
// Begin writes the header (the screen as large as `scale` makes the picture,
// host/output/frame_image.h; the palette as the global colour table; loop
// forever); each AddFrame encodes one frame buffer
// (320 x 200 palette indices, bottom-up, see host/output/frame_image.h) as a whole
// image with its own delay and is done with it, so memory stays flat however
// long the animation; Finish writes the trailer. Each returns false with
// `error` set on failure (a sink failure included) and the writer is then
// spent; a writer destroyed without Finish leaves an unterminated stream,
// which the caller throws away.
//
// Timing: the module steps 70 times a second, but browsers run any GIF delay
// under 2 centiseconds slowly, so one frame per step cannot play in real time.
// A flight keeps 5 of every 7 steps (GifKeepsStep: steps 0, 2, 3, 4, 6 of each
// seven) and shows each kept frame for kGifFrameDelay = 2 cs: 50 frames a
// second, the flight's own pace, with no delay shorter than browsers honour.
// The recorder also ends the animation on the flight's last frame.
#pragma once

#include <cstdint>
#include <string>

#include "output/byte_sink.h"
#include "output/frame_image.h"
#include "palette/palette.h"

struct GifFileType;

namespace flyover {

inline constexpr int kGifFrameDelay = 2;

// Whether step `step` (from 0) of a 70-steps-a-second flight is one of the
// frames of its real-time GIF: those where floor((5 * step + 3) / 7) moves on.
constexpr bool GifKeepsStep(std::int64_t step) {
    const auto shown = [](std::int64_t s) { return (5 * s + 3) / 7; };
    return shown(step + 1) != shown(step);
}

class GifWriter {
  public:
    GifWriter() = default;
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;
    ~GifWriter();

    bool Begin(ByteSink sink, const Palette& palette, PictureScale scale, std::string& error);
    bool AddFrame(const std::uint8_t* frame, int delayCentiseconds, std::string& error);
    bool Finish(std::string& error);

    std::int64_t frameCount() const { return frameCount_; }

  private:
    static int Output(GifFileType* gif, const unsigned char* data, int size);
    bool Fail(int code, const char* doing, std::string& error);

    GifFileType* gif_ = nullptr;
    ByteSink sink_;
    PictureScale scale_;
    std::int64_t frameCount_ = 0;
    // giflib ignores a failed write of the trailer, so the writer keeps count.
    bool sinkFailed_ = false;
};

}  // namespace flyover
