#include "console/progress_bar.h"

#include <gtest/gtest.h>

#include <string>

namespace flyover {
namespace {

// "[##...] ": `filled` of `cells`, then "] ".
std::string Bar(std::size_t filled, std::size_t cells) {
    std::string bar(1, '[');
    bar.append(filled, '#').append(cells - filled, '.').append("] ");
    return bar;
}

struct LineCase {
    const char* what;
    std::int64_t done;
    std::int64_t total;
    double seconds;
    int columns;
    std::string expected;
};

// The expected lines are worked out by hand: 350 of 700 frames in 2 s is
// 175 frames a second, with 350 frames, 2 s, left; the bar takes what the
// text leaves of the width, one column short of the terminal's, less its
// brackets and a space (at 60 columns and 39 characters of text, 17 cells).
TEST(ProgressBarTest, LineFitsTheTerminalAndShowsRateAndTimeLeft) {
    const LineCase cases[] = {
        // 79 columns: 39 of text, 3 of brackets and space, 37 cells, 18 full.
        {"wide", 350, 700, 2.0, 80, Bar(18, 37) + "350/700 frames, 175 frames/s, 0:02 left"},
        // 39 columns: the short text (17), 19 cells, 9 full.
        {"forty columns", 350, 700, 2.0, 40, Bar(9, 19) + "350/700 0:02 left"},
        {"narrower than forty", 350, 700, 2.0, 39, "50%"},
        {"very narrow", 699, 700, 2.0, 20, "99%"},
        {"nothing done yet", 0, 700, 0.5, 60, Bar(0, 44) + "0/700 frames"},
        {"done", 700, 700, 4.0, 60, Bar(17, 17) + "700/700 frames, 175 frames/s, 0:00 left"},
        {"unknown total", 42, 0, 2.0, 80, "42 frames, 21 frames/s"},
        // 999999 frames at 0.1 frames/s: 9999990 s.
        {"hours left", 1, 1000000, 10.0, 100,
         Bar(0, 51) + "1/1000000 frames, 0 frames/s, 2777:46:30 left"},
        // A part of a second left shows as a whole second.
        {"rounded up", 1, 3, 0.25, 80, Bar(14, 43) + "1/3 frames, 4 frames/s, 0:01 left"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ProgressLine(c.done, c.total, c.seconds, c.columns), c.expected);
    }
}

// Never as wide as the terminal: a line in its last column would wrap, and
// the next redraw would start a new line instead of replacing this one.
TEST(ProgressBarTest, LineNeverReachesTheLastColumn) {
    for (int columns = 1; columns <= 200; ++columns) {
        for (const std::int64_t done : {0, 1, 350, 700}) {
            SCOPED_TRACE(std::to_string(columns).append(" columns, ").append(std::to_string(done)));
            const std::string line = ProgressLine(done, 700, 3.0, columns);
            EXPECT_LT(line.size(), static_cast<std::size_t>(columns));
            // "100%" and less fits from five columns on.
            if (columns >= 5) {
                EXPECT_FALSE(line.empty());
            }
        }
    }
}

}  // namespace
}  // namespace flyover
