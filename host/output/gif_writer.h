// Animated GIF output, streamed frame by frame through a ByteSink.
//
// Begin sets up the animation (the screen as large as `scale` makes the
// picture, host/picture/frame_image.h; loop forever);
// the header, with the palette as the global colour table, goes out with
// the first frame, whose colours decide the table's order (below). Each
// AddFrame takes one frame buffer (320 x 200 palette indices, bottom-up, see
// host/picture/frame_image.h) with its own delay; Finish writes what is left and the
// trailer. Each returns false with `error` set on failure (a sink failure
// included, which may show at a later call than the write that failed) and
// the writer is then spent; a writer destroyed without Finish leaves an
// unterminated stream, which the caller throws away.
//
// Size: each frame is only the rectangle that changed since the one before,
// with unchanged pixels transparent where that codes shorter, in the
// smallest LZW code size that holds its colours (host/output/gif_frame_coder.h).
// The module paints index 0 and one band of 64 shades, so the colour table
// lists index 0 first, then the indices from the band of 64 that holds the
// first frame's lowest other colour upwards, then the rest: a flight's 65
// colours (and a transparent entry) then fit 7-bit codes. Decoded, every
// frame shows exactly the colours of its frame buffer.
//
// Speed: frames are coded on up to `workers` threads (0: one per processor,
// up to kMaxGifWorkers; 1: on the caller's thread), started as frames pile
// up, while the caller renders the next ones; they are written in order by
// the caller's thread, at most two per worker in flight, so memory stays
// flat however long the animation, and the bytes are the same whatever the
// number of workers.
//
// Timing: the module steps 70 times a second, but browsers run any GIF delay
// under 2 centiseconds slowly, so one frame per step cannot play in real time.
// A flight keeps 5 of every 7 steps (GifKeepsStep: steps 0, 2, 3, 4, 6 of each
// seven) and shows each kept frame for kGifFrameDelay = 2 cs: 50 frames a
// second, the flight's own pace, with no delay shorter than browsers honour.
// The recorder also ends the animation on the flight's last frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/byte_sink.h"
#include "picture/frame_image.h"
#include "picture/palette.h"

namespace flyover {

inline constexpr int kGifFrameDelay = 2;
inline constexpr int kMaxGifWorkers = 8;

// Whether step `step` (from 0) of a 70-steps-a-second flight is one of the
// frames of its real-time GIF: those where floor((5 * step + 3) / 7) moves on.
constexpr bool GifKeepsStep(std::int64_t step) {
    const auto shown = [](std::int64_t s) { return (5 * s + 3) / 7; };
    return shown(step + 1) != shown(step);
}

class GifWriter {
  public:
    explicit GifWriter(int workers = 0);
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;
    ~GifWriter();

    bool Begin(ByteSink sink, const Palette& palette, PictureScale scale, std::string& error);
    bool AddFrame(const std::uint8_t* frame, int delayCentiseconds, std::string& error);
    bool Finish(std::string& error);

    std::int64_t frameCount() const { return frameCount_; }

  private:
    class Pipeline;

    bool Write(const std::vector<std::uint8_t>& bytes, std::string& error);
    bool WriteHeader(const std::uint8_t* firstFrame, std::string& error);

    int workers_;
    std::unique_ptr<Pipeline> pipeline_;
    ByteSink sink_;
    Palette palette_{};
    PictureScale scale_;
    bool begun_ = false;
    bool failed_ = false;
    std::int64_t frameCount_ = 0;
};

}  // namespace flyover
