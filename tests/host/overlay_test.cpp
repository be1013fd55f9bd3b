// The overlay: the bitmap font, the notice and key help drawn over the picture,
// and the notice board that times notices.
#include "window/overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "window/bitmap_font.h"

namespace flyover {
namespace {

TEST(BitmapFontTest, EveryPrintableCharacterHasItsOwnGlyph) {
    std::vector<GlyphRows> seen;
    for (char c = ' '; c <= '~'; ++c) {
        SCOPED_TRACE(std::string(1, c));
        const GlyphRows& rows = Glyph(c);
        int ink = 0;
        for (const std::uint8_t row : rows) {
            // A set bit above the cell's width would be ink outside the cell.
            ASSERT_LT(row, 1u << kGlyphWidth) << "wider than the cell";
            ink += __builtin_popcount(row);
        }
        // Holds both ways: the space must be blank and nothing else may be.
        EXPECT_EQ(ink == 0, c == ' ');
        for (const GlyphRows& other : seen) {
            EXPECT_NE(rows, other) << "looks like another character";
        }
        seen.push_back(rows);
    }
    // Characters outside the printable range fall back to the question mark. Where char is signed,
    // '\xe9' is negative and would index before the start of a table if used as it is.
    for (const char c : {'\0', '\n', '\x7f', '\xe9'}) {
        EXPECT_EQ(Glyph(c), Glyph('?'));
    }
}

// Where the overlay is not transparent, as the smallest rectangle.
struct Extent {
    // The edges start crossed over, so the first pixel found sets all four. With nothing drawn,
    // right stays -1, which the tests take as the sign of an empty overlay.
    int left = kOverlayWidth, top = kOverlayHeight, right = -1, bottom = -1;
    int text = 0;
};

Extent Drawn(const std::vector<std::uint32_t>& pixels) {
    Extent e;
    for (int y = 0; y < kOverlayHeight; ++y) {
        for (int x = 0; x < kOverlayWidth; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * kOverlayWidth + x];
            if (p != 0) {
                e.left = std::min(e.left, x);
                e.right = std::max(e.right, x);
                e.top = std::min(e.top, y);
                e.bottom = std::max(e.bottom, y);
            }
            // Counts only pixels in the two text colours, so a box's background adds to the extent
            // but not to this.
            e.text += p == kOverlayText || p == kOverlayAlarm ? 1 : 0;
        }
    }
    return e;
}

TEST(OverlayTest, NoticeSitsCentredAtTheBottomAndKeysInTheMiddle) {
    // Filled with 1, which is not transparent, so the empty overlay passes only if DrawOverlay
    // clears every pixel.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kOverlayWidth) * kOverlayHeight, 1u);
    DrawOverlay({}, pixels.data());
    EXPECT_EQ(Drawn(pixels).right, -1) << "nothing to show is all transparent";

    OverlayContent notice;
    notice.notice = "saved x";
    DrawOverlay(notice, pixels.data());
    Extent e = Drawn(pixels);
    // Seven cells of 6 pixels less the last gap, and 3 pixels around.
    EXPECT_EQ(e.right - e.left + 1, 7 * 6 - 1 + 6);
    EXPECT_EQ(e.bottom - e.top + 1, 7 + 2 + 6);  // the glyphs, room for descenders, padding
    // An odd remainder cannot be split evenly, so the two margins may differ by one pixel.
    EXPECT_LE(std::abs((kOverlayWidth - 1 - e.right) - e.left), 1);
    // The bottom edge is inclusive: four empty rows remain under the box.
    EXPECT_EQ(e.bottom, kOverlayHeight - 5);
    EXPECT_GT(e.text, 20);

    OverlayContent keys;
    keys.panel = KeyOverlayLines(false);
    // The buffer still holds the notice. If it were not erased, the bottom edge would stay at
    // kOverlayHeight - 5 and the check against kOverlayHeight - 20 would fail.
    DrawOverlay(keys, pixels.data());
    e = Drawn(pixels);
    EXPECT_LT(e.top, kOverlayHeight / 2);
    EXPECT_LT(e.bottom, kOverlayHeight - 20) << "leaves the notice's place free";
    EXPECT_LE(std::abs((kOverlayWidth - 1 - e.right) - e.left), 1);
    EXPECT_GT(KeyOverlayLines(true).size(), keys.panel.size());
}

TEST(OverlayTest, LongNoticeKeepsItsEndAndFailuresShowInTheirColour) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kOverlayWidth) * kOverlayHeight);
    OverlayContent content;
    // 246 characters, more than fit on the line. The cut has to fall at the front, because the
    // reason for the failure stands at the end.
    content.notice = "the picture was not saved: " + std::string(200, 'a') + ": Permission denied";
    content.noticeIsFailure = true;
    DrawOverlay(content, pixels.data());
    const Extent e = Drawn(pixels);
    EXPECT_GE(e.left, 0);
    EXPECT_LT(e.right, kOverlayWidth);
    // The cut text fills the whole line: OverlayColumns() cells of 6 pixels less the last gap,
    // plus the padding.
    EXPECT_EQ(e.right - e.left + 1, OverlayColumns() * 6 - 1 + 6);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kOverlayText), 0);
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), kOverlayAlarm), 100);
    // The text ends in "denied": its last glyph, 'd', is drawn last.
    const int lastCell = e.right - 3 - 4;
    const GlyphRows& d = Glyph('d');
    for (int row = 0; row < kGlyphHeight; ++row) {
        for (int column = 0; column < kGlyphWidth; ++column) {
            // The leftmost column is bit 4, so a row value of 1 inks column 4 alone.
            const bool ink = (d[static_cast<std::size_t>(row)] >> (4 - column) & 1) != 0;
            const std::uint32_t p =
                pixels[static_cast<std::size_t>(e.top + 3 + row) * kOverlayWidth + lastCell +
                       column];
            // Compared both ways, so stray ink between the strokes fails as well as a missing
            // stroke.
            EXPECT_EQ(p == kOverlayAlarm, ink) << row << ", " << column;
        }
    }
}

// The marks stack down the top left corner, each a box with its shape and
// line; the record mark's dot in its own red, a drop in the failure's colour.
// F1 names them.
TEST(OverlayTest, MarksStackInTheTopLeftCorner) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kOverlayWidth) * kOverlayHeight);
    OverlayContent content;
    // The third line is 53 characters long, to force the cut at the corner's width.
    content.marks = {{MarkShape::kRecording, "0:12"},
                     {MarkShape::kPaused, "paused"},
                     {MarkShape::kPlaying, "1:05 / 2:10 " + std::string(40, '8') + "x"}};
    DrawOverlay(content, pixels.data());
    const Extent e = Drawn(pixels);
    EXPECT_EQ(e.left, 4);
    EXPECT_EQ(e.top, 4);
    EXPECT_LT(e.right, kMarksWidth) << "a long line is cut to the corner";
    // Three boxes of 15 rows and two gaps of 2 make 49 rows, so starting at row 4 the stack ends
    // at row 52.
    EXPECT_LT(e.bottom, kMarksHeight);
    // Three boxes of one line each, two rows apart.
    EXPECT_EQ(e.bottom - e.top + 1, 3 * (7 + 2 + 6) + 2 * 2);
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), kOverlayRecordMark), 20);
    // No mark here is flagged as a failure, so the record dot's red must be a colour apart from
    // the alarm.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kOverlayAlarm), 0);

    content.marks = {{MarkShape::kRecording, "0:12 3 dropped", true}};
    DrawOverlay(content, pixels.data());
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), kOverlayAlarm), 20);
    // One box of 15 rows from row 4 ends at row 18, so the two boxes drawn below it before must be
    // gone.
    EXPECT_LT(Drawn(pixels).bottom, 4 + 7 + 2 + 6);

    std::string help;
    for (const std::string& line : KeyOverlayLines(false)) {
        // The line break keeps a phrase from matching across two lines of the help.
        help += line + "\n";
    }
    for (const char* word : {"red dot", "two bars", "triangle"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word << " not explained:\n" << help;
    }
}

TEST(NoticeBoardTest, NoticeStaysForItsTimeThenGoes) {
    NoticeBoard board;
    // Expire tells whether a notice went just now, so an empty board answers false.
    EXPECT_FALSE(board.Expire(0.0));
    board.Post("saved", false, 10.0);
    EXPECT_FALSE(board.Expire(12.9));
    EXPECT_EQ(board.text(), "saved");
    // Posted at 12.0 for 6.0 seconds, so it ends at 18.0: still there at 17.9, gone at 18.0
    // exactly. The new notice brings its own end time and failure flag.
    board.Post("failed", true, 12.0, 6.0);  // a new notice replaces the old
    EXPECT_FALSE(board.Expire(17.9));
    EXPECT_TRUE(board.failure());
    EXPECT_TRUE(board.Expire(18.0));
    EXPECT_EQ(board.text(), "");
    // The removal is reported once; later calls find nothing left to expire.
    EXPECT_FALSE(board.Expire(19.0));
}

}  // namespace
}  // namespace flyover
