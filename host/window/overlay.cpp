/*
 * Rasterises text into a caller's buffer of ARGB words. DrawOverlay clears the buffer, then draws
 * the panel and after it the notice, so the notice wins where the two overlap. Each block is sized
 * from its text, filled by FillBox and lettered by DrawText, with Fitted cutting lines to the
 * width that OverlayColumns allows. No state is kept between calls.
 */
#include "window/overlay.h"

#include <algorithm>

#include "window/bitmap_font.h"

namespace flyover {
namespace {

constexpr int kCellWidth = kGlyphWidth + 1;
constexpr int kTextHeight = kGlyphHeight + kGlyphDescent;
constexpr int kLineHeight = kTextHeight + 1;
constexpr int kPadding = 3;
constexpr int kMargin = 4;

// Clips the box to the overlay on all four sides, so a panel too tall or too wide cannot write
// outside the buffer.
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
                // The highest of a row's kGlyphWidth bits is its leftmost pixel. Pixels outside
                // the overlay are skipped one by one, so text may run over an edge.
                if ((rows[static_cast<std::size_t>(row)] >> (kGlyphWidth - 1 - column) & 1) != 0 &&
                    px >= 0 && px < kOverlayWidth && py >= 0 && py < kOverlayHeight) {
                    pixels[py * kOverlayWidth + px] = colour;
                }
            }
        }
        x += kCellWidth;
    }
}

// `text` cut to `columns` characters, keeping its end.
std::string Fitted(const std::string& text, std::size_t columns) {
    if (text.size() <= columns) {
        return text;
    }
    return "..." + text.substr(text.size() - (columns - 3));
}

}  // namespace

int OverlayColumns() {
    // Leaves 320 - 2 * (4 + 3) = 306 pixels for character cells, so the widest box still keeps
    // kMargin free on both sides.
    return (kOverlayWidth - 2 * (kMargin + kPadding)) / kCellWidth;
}

void DrawOverlay(const OverlayContent& content, std::uint32_t* pixels) {
    std::fill(pixels, pixels + kOverlayWidth * kOverlayHeight, 0u);
    const auto columns = static_cast<std::size_t>(OverlayColumns());
    if (!content.panel.empty()) {
        std::size_t widest = 0;
        for (const std::string& line : content.panel) {
            // Measures each line as Fitted will cut it, so one long line cannot push the box past
            // the overlay.
            widest = std::max(widest, std::min(line.size(), columns));
        }
        // The -1 drops the blank column after the last character, which leaves the same padding on
        // the left and right.
        const int width = static_cast<int>(widest) * kCellWidth - 1 + 2 * kPadding;
        const int height = static_cast<int>(content.panel.size()) * kLineHeight - 1 + 2 * kPadding;
        const int x = (kOverlayWidth - width) / 2;
        // The panel sits one line above the centre, but its top never rises above kMargin.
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
        const int y = kOverlayHeight - kMargin - height;
        FillBox(pixels, x, y, width, height);
        DrawText(pixels, x + kPadding, y + kPadding, line,
                 content.noticeIsFailure ? kOverlayAlarm : kOverlayText);
    }
}

std::vector<std::string> KeyOverlayLines(bool playing) {
    std::vector<std::string> lines = {
        "Keys",
        "",
        "Left Right   turn (it lasts: steer back)",
        "Up Down      faster, slower",
        "mouse        hold the left button and pull",
        "Space        pause",
        ".            one step, then paused",
        "N            a new landscape",
        "R            record from here; R again saves",
        "F12          save the picture",
        "F11          full screen",
        "F1 or H      these keys",
        "Esc          quit",
    };
    if (playing) {
        // Both inserts go before the last two lines. The end moves with the first insert, so
        // Backspace lands after the brackets and the help and quit lines stay last.
        lines.insert(lines.end() - 2, "[ ]          slower, faster (1/4x to 8x)");
        lines.insert(lines.end() - 2, "Backspace    play from the start");
    }
    return lines;
}

}  // namespace flyover
