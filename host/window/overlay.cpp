/*
 * Draws the overlay's boxes, marks and text into a caller's pixel buffer, and words the key panel.
 * DrawOverlay clears the buffer, then paints the marks, the panel and the notice in that order, so
 * a later one covers an earlier one where they meet. Each is measured first, then gets its box
 * from FillBox and its text from DrawText, with Fitted cutting long lines to the width that was
 * measured. KeyOverlayLines makes lines that can serve as the panel, taking the key names from the
 * binding table.
 */
#include "window/overlay.h"

#include <algorithm>
#include <optional>

#include "window/bitmap_font.h"
#include "window/key_bindings.h"

namespace flyover {
namespace {

// One blank column follows each glyph. The last one is not needed, which is why box widths below
// subtract 1; kLineHeight's blank row is treated the same way.
constexpr int kCellWidth = kGlyphWidth + 1;
constexpr int kTextHeight = kGlyphHeight + kGlyphDescent;
constexpr int kLineHeight = kTextHeight + 1;
constexpr int kPadding = 3;
constexpr int kMargin = 4;

// Clipped on all four sides, so a box may reach past the overlay: x 310 with width 20 fills
// columns 310 to 319. Pixels are replaced, not blended.
void FillBox(std::uint32_t* pixels, int x, int y, int width, int height) {
    const int right = std::min(x + width, kOverlayWidth);
    const int bottom = std::min(y + height, kOverlayHeight);
    for (int row = std::max(y, 0); row < bottom; ++row) {
        for (int column = std::max(x, 0); column < right; ++column) {
            pixels[row * kOverlayWidth + column] = kOverlayBox;
        }
    }
}

void DrawText(std::uint32_t* pixels, int x, int y, const std::string& text, std::uint32_t colour) {
    for (const char c : text) {
        const GlyphRows& rows = Glyph(c);
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < kGlyphWidth; ++column) {
                const int px = x + column;
                const int py = y + GlyphDrop(c) + row;
                // The leftmost column is the highest of the glyph's kGlyphWidth bits, hence the
                // reversed shift. The bounds are tested for each pixel, so text that runs off an
                // edge is cut there and cannot write outside the buffer.
                if ((rows[static_cast<std::size_t>(row)] >> (kGlyphWidth - 1 - column) & 1) != 0 &&
                    px >= 0 && px < kOverlayWidth && py >= 0 && py < kOverlayHeight) {
                    pixels[py * kOverlayWidth + px] = colour;
                }
            }
        }
        x += kCellWidth;
    }
}

// A mark's shape in a glyph's cell: a dot, two bars or a triangle.
bool MarkInk(MarkShape shape, int column, int row) {
    switch (shape) {
        case MarkShape::kRecording:
            // A disc around (3, 3), seven columns wide: (0, 2) gives 9 + 1 = 10 and is inked, (0,
            // 1) gives 9 + 4 = 13 and is not.
            return (column - 3) * (column - 3) + (row - 3) * (row - 3) <= 10;
        case MarkShape::kPaused:
            return column == 0 || column == 1 || column == 3 || column == 4;
        case MarkShape::kPlaying:
            // The row's distance from the nearer edge sets its length: at distance 0 only column 0
            // is inked, at distance 2 columns 0 to 3 (3 * 2 <= 3 * 2), so the tip points right.
            return column * 2 <= 3 * std::min(row, kGlyphHeight - 1 - row);
    }
    return false;
}

// Unlike FillBox and DrawText this does not clip, so the whole square must lie inside the overlay;
// DrawMarks sees to that by its height check.
void DrawMark(std::uint32_t* pixels, int x, int y, MarkShape shape) {
    const std::uint32_t colour = shape == MarkShape::kRecording ? kOverlayRecordMark : kOverlayText;
    for (int row = 0; row < kGlyphHeight; ++row) {
        // Runs to the glyph's height, not its width: the shapes are drawn in a square.
        for (int column = 0; column < kGlyphHeight; ++column) {
            if (MarkInk(shape, column, row)) {
                pixels[(y + row) * kOverlayWidth + x + column] = colour;
            }
        }
    }
}

// `text` cut to `columns` characters, keeping its end.
std::string Fitted(const std::string& text, std::size_t columns) {
    if (text.size() <= columns) {
        return text;
    }
    // With 10 columns, 14 characters become "..." and the last 7. `columns` must be at least 3, or
    // the unsigned subtraction wraps.
    return "..." + text.substr(text.size() - (columns - 3));
}

}  // namespace

int OverlayColumns() {
    // 320 less 7 on either side leaves 306 pixels for text, so even the widest box keeps its
    // margin.
    return (kOverlayWidth - 2 * (kMargin + kPadding)) / kCellWidth;
}

namespace {

void DrawMarks(const std::vector<OverlayMark>& marks, std::uint32_t* pixels) {
    // The shape takes a cell and a half, then the text.
    constexpr int kShapeWidth = kCellWidth + kCellWidth / 2 + 1;
    constexpr int kBoxHeight = kTextHeight + 2 * kPadding;
    // The + 1 gives back the gap after the last character, so a full line's box ends exactly at
    // kMarksWidth or before it.
    constexpr auto kColumns = static_cast<std::size_t>(
        (kMarksWidth - kMargin - 2 * kPadding - kShapeWidth + 1) / kCellWidth);
    int y = kMargin;
    for (const OverlayMark& mark : marks) {
        // A mark that would pass kMarksHeight is dropped along with those after it, so the marks
        // that matter most belong first.
        if (y + kBoxHeight > kMarksHeight) {
            break;
        }
        const std::string line = Fitted(mark.text, kColumns);
        const int width =
            kShapeWidth + static_cast<int>(line.size()) * kCellWidth - 1 + 2 * kPadding;
        FillBox(pixels, kMargin, y, width, kBoxHeight);
        DrawMark(pixels, kMargin + kPadding, y + kPadding, mark.shape);
        DrawText(pixels, kMargin + kPadding + kShapeWidth, y + kPadding, line,
                 mark.alarm ? kOverlayAlarm : kOverlayText);
        y += kBoxHeight + 2;
    }
}

}  // namespace

void DrawOverlay(const OverlayContent& content, std::uint32_t* pixels) {
    // Has to come first: the drawing below only adds pixels, so anything from the last call would
    // stay on show.
    std::fill(pixels, pixels + kOverlayWidth * kOverlayHeight, 0u);
    const auto columns = static_cast<std::size_t>(OverlayColumns());
    DrawMarks(content.marks, pixels);
    if (!content.panel.empty()) {
        std::size_t widest = 0;
        for (const std::string& line : content.panel) {
            // Counts a long line at its cut length, since Fitted shortens it when it is drawn.
            widest = std::max(widest, std::min(line.size(), columns));
        }
        const int width = static_cast<int>(widest) * kCellWidth - 1 + 2 * kPadding;
        const int height = static_cast<int>(content.panel.size()) * kLineHeight - 1 + 2 * kPadding;
        const int x = (kOverlayWidth - width) / 2;
        // Centred, then raised by one line, but not above the margin: a height of 236 would give 2
        // less a line and is held at 4. A panel taller than the overlay loses its lower end to
        // clipping.
        const int y = std::max(kMargin, (kOverlayHeight - height) / 2 - kLineHeight);
        FillBox(pixels, x, y, width, height);
        int lineY = y + kPadding;
        for (const std::string& line : content.panel) {
            DrawText(pixels, x + kPadding, lineY, Fitted(line, columns), kOverlayText);
            lineY += kLineHeight;
        }
    }
    if (!content.notice.empty()) {
        const std::string line = Fitted(content.notice, columns);
        const int width = static_cast<int>(line.size()) * kCellWidth - 1 + 2 * kPadding;
        const int height = kTextHeight + 2 * kPadding;
        const int x = (kOverlayWidth - width) / 2;
        // Placed from the bottom up: the box ends at row 236, which leaves kMargin rows clear
        // below it.
        const int y = kOverlayHeight - kMargin - height;
        FillBox(pixels, x, y, width, height);
        DrawText(pixels, x + kPadding, y + kPadding, line,
                 content.noticeIsFailure ? kOverlayAlarm : kOverlayText);
    }
}

// Gives 18 lines, or 20 with the player's two. DrawOverlay does not scroll, so added lines must
// still fit the overlay's height.
std::vector<std::string> KeyOverlayLines(bool playing) {
    // Each line: the keys of one or two actions (as the key table names them
    // for the overlay), or words of its own, and what they do.
    struct Line {
        // When set, its label replaces `keys`; `second` is then added after a space, as in "Left
        // Right".
        std::optional<KeyAction> first;
        std::optional<KeyAction> second;
        const char* keys = nullptr;  // without actions: the line's own words
        const char* meaning = nullptr;
        bool playing = false;  // the player's alone
    };
    static const Line kLines[] = {
        {KeyAction::kTurnLeft, KeyAction::kTurnRight, nullptr, "turn (it lasts: steer back)",
         false},
        {KeyAction::kSpeedUp, KeyAction::kSlowDown, nullptr, "faster, slower", false},
        {std::nullopt, std::nullopt, "mouse", "hold the left button and pull", false},
        {KeyAction::kPause, std::nullopt, nullptr, "pause", false},
        {KeyAction::kStepOnce, std::nullopt, nullptr, "one step, then paused", false},
        {KeyAction::kNewLandscape, std::nullopt, nullptr, "a new landscape", false},
        {KeyAction::kRecord, std::nullopt, nullptr, nullptr, false},
        {KeyAction::kScreenshot, std::nullopt, nullptr, "save the picture", false},
        {KeyAction::kFullscreen, std::nullopt, nullptr, "full screen", false},
        {KeyAction::kSlower, KeyAction::kFaster, nullptr, "slower, faster (1/4x to 8x)", true},
        {KeyAction::kRestart, std::nullopt, nullptr, "play from the start", true},
        {KeyAction::kShowKeys, std::nullopt, nullptr, "these keys", false},
        {KeyAction::kQuit, std::nullopt, nullptr, "quit", false},
    };
    constexpr std::size_t kKeyColumn = 13;
    std::vector<std::string> lines = {"Keys", ""};
    for (const Line& line : kLines) {
        if (line.playing && !playing) {
            continue;
        }
        std::string text = line.keys != nullptr ? line.keys : "";
        if (line.first) {
            text = KeyLabel(*line.first, kShownInOverlay);
        }
        if (line.second) {
            text.append(" ").append(KeyLabel(*line.second, kShownInOverlay));
        }
        // Pads to column 13 but leaves at least one space: "Left Right" grows from 10 to 13
        // characters, while 15 would grow to 16. It never shortens the text.
        text.resize(std::max(text.size() + 1, kKeyColumn), ' ');
        if (line.meaning != nullptr) {
            text.append(line.meaning);
        } else {
            // A row without a meaning is the recording one, whose words name its own key again and
            // so cannot be a constant.
            text.append("record from here; ")
                .append(KeyLabel(KeyAction::kRecord, kShownInOverlay))
                .append(" again saves");
        }
        lines.push_back(text);
    }
    // The marks at the top left (DrawMarks), in words.
    static const char* const kMarks[][2] = {
        {"red dot", "recording, and for how long"},
        {"two bars", "paused"},
        {"triangle", "a replay: time, length, speed"},
    };
    lines.emplace_back("");
    lines.emplace_back("Marks at the top left");
    for (const auto& [shape, meaning] : kMarks) {
        std::string text = shape;
        // The same padding as above, so that both lists line up in one column.
        text.resize(std::max(text.size() + 1, kKeyColumn), ' ');
        lines.push_back(text + meaning);
    }
    return lines;
}

}  // namespace flyover
