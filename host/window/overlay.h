// Overlay: what the window draws over the picture (the state marks, short
// notices and the key overlay), never into the module's frame: the frame, its
// screenshots and its recordings stay the module's alone.
//
// The overlay is a picture of its own, kOverlayWidth x kOverlayHeight ARGB
// words (0xAARRGGBB, row by row from the top), 4:3 with square pixels, that
// the window lays over the picture's rectangle with alpha blending. It is
// transparent (0) except for the boxes behind text: the key overlay, a
// centred panel of lines; a notice, one line in a box at the bottom; and the
// marks of the flight's state, one box each down the top left corner, a
// shape (a red dot while recording, two bars while paused, a triangle while a
// replay plays) before its line (the time recorded, the replay's position
// and speed), so that the state shows in full screen too, where no title is.
// Text is the built-in font (host/window/bitmap_font.h), white, a notice
// about a failure in a light red; lines too long to fit keep their end (a
// file name) behind "...". NoticeBoard keeps the current notice and how long
// it stays. Nothing here knows SDL, so any window can use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace flyover {

inline constexpr int kOverlayWidth = 320;
inline constexpr int kOverlayHeight = 240;
// Opaque, so that text reads the same over any landscape.
inline constexpr std::uint32_t kOverlayBox = 0xFF000000u;
inline constexpr std::uint32_t kOverlayText = 0xFFFFFFFFu;
inline constexpr std::uint32_t kOverlayAlarm = 0xFFFF9090u;
inline constexpr std::uint32_t kOverlayRecordMark = 0xFFFF3030u;

// The boxes of the marks lie within this corner of the overlay.
inline constexpr int kMarksWidth = 160;
inline constexpr int kMarksHeight = 56;

enum class MarkShape { kRecording, kPaused, kPlaying };

struct OverlayMark {
    MarkShape shape = MarkShape::kRecording;
    std::string text;    // after the shape: "0:12", "1:05 / 2:10 2x"
    bool alarm = false;  // the text in the failure's colour (frames dropped)

    bool operator==(const OverlayMark&) const = default;
};

struct OverlayContent {
    std::vector<OverlayMark> marks;  // from the top
    std::vector<std::string> panel;  // empty: no key overlay
    std::string notice;              // empty: none
    bool noticeIsFailure = false;

    bool empty() const { return marks.empty() && panel.empty() && notice.empty(); }
};

// The most characters on one line of the overlay.
int OverlayColumns();

// Draws `content` over a cleared overlay; `pixels` holds kOverlayWidth *
// kOverlayHeight words.
void DrawOverlay(const OverlayContent& content, std::uint32_t* pixels);

// The key overlay's lines; `playing` adds the player's keys.
std::vector<std::string> KeyOverlayLines(bool playing);

class NoticeBoard {
  public:
    // Shows `text` from `now` (seconds on any steady clock) for `seconds`.
    void Post(std::string text, bool failure, double now, double seconds = 3.0) {
        text_ = std::move(text);
        failure_ = failure;
        until_ = now + seconds;
    }
    // Takes the notice down once its time is over; true when it did.
    bool Expire(double now) {
        if (text_.empty() || now < until_) {
            return false;
        }
        text_.clear();
        return true;
    }
    const std::string& text() const { return text_; }
    bool failure() const { return failure_; }

  private:
    std::string text_;
    bool failure_ = false;
    double until_ = 0.0;
};

}  // namespace flyover
